// Renders the dialogs offscreen into PNG files, one per dialog and interface
// language:  ridor_screenshots OUTPUT_DIR   (see scripts/screenshots.sh)
#include "app/StringTable.h"
#include "ui/CLicenseAgreementDlg.h"
#include "ui/CSetIPAddrDlg.h"
#include "ui/CShowLinkDlg.h"
#include "ui/kit/CIPAddressCtrl.h"
#include "ui/kit/DialogResult.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

bool Shoot(ridor::SkinDialog& dialog, const QString& path, const std::function<void()>& prepare = {}) {
  dialog.show();
  QCoreApplication::processEvents();
  if (prepare) {
    prepare();
    QCoreApplication::processEvents();
  }
  const bool saved = dialog.grab().save(path);
  if (!saved) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  }
  dialog.EndDialog(ridor::IDCANCEL);
  return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: ridor_screenshots OUTPUT_DIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  struct Language {
    std::uint16_t id;
    const char* tag;
  };
  const Language languages[] = {{1033, "en"}, {1031, "de"}, {2052, "zh-CN"}};
  bool ok = true;
  for (const Language& language : languages) {
    ridor::SetInterfaceLanguage(language.id);
    const QString suffix = QStringLiteral("_%1.png").arg(QString::fromLatin1(language.tag));
    {
      ridor::CLicenseAgreementDlg dialog(1.0);
      ok &= Shoot(dialog, out + QStringLiteral("/license") + suffix);
    }
    {
      ridor::CSetIPAddrDlg dialog(1.0);
      ok &= Shoot(dialog, out + QStringLiteral("/ip-address") + suffix, [&dialog] {
        auto* control = dialog.Item<ridor::CIPAddressCtrl>(ridor::CSetIPAddrDlg::IDC_IPADDRESS);
        control->SetAddress(192, 168, 0, 20);
      });
    }
    {
      ridor::CShowLinkDlg dialog(1.0);
      dialog.SetMessageIds(109, 138);
      ok &= Shoot(dialog, out + QStringLiteral("/no-updates") + suffix);
    }
    {
      ridor::CShowLinkDlg dialog(1.0);
      dialog.SetMessageIds(140, 138);
      ok &= Shoot(dialog, out + QStringLiteral("/no-internet") + suffix);
    }
  }
  return ok ? 0 : 1;
}
