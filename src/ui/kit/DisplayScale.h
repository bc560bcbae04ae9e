#pragma once

namespace ridor {

// The display scale m_dpiZoomInRatio: the primary screen's vertical logical
// dots per inch divided by 96 (1.0 at 96 dpi, 1.25 at 120, 1.5 at 144). Read
// once by the start-up on the GUI thread, after the QApplication exists;
// 1.0 when there is no screen.
double ReadDpiZoomInRatio();

}  // namespace ridor
