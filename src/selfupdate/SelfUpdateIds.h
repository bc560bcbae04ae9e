#pragma once

namespace ridor {

// The self-update dialog's application messages (WM_APP+n).
inline constexpr int kJsonFileDownloadDoneMessage = 1;   // payload: the catalogue file path (QString)
inline constexpr int kJsonFileDownloadFailMessage = 2;   // no payload
inline constexpr int kInstallerDownloadDoneMessage = 3;  // payload: the downloaded executable's path (QString)
inline constexpr int kInstallerDownloadFailMessage = 4;  // no payload

// Its controls.
inline constexpr int kSelfUpdateStatusTextId = 1057;  // animated status text
inline constexpr int kSelfUpdateProgressId = 1058;    // marquee while checking, 0..100 while downloading
inline constexpr int kSelfUpdateCurrentVersionId = 1059;
inline constexpr int kSelfUpdateLatestVersionId = 1060;

// Every log entry of the self-update starts with its class prefix.
inline constexpr const char* kSelfUpdatePrefix = "CSelfUpdateDlg - ";

}  // namespace ridor
