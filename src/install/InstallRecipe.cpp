/*
 * Picks and runs the install recipe for one unpacked package. ChooseInstallRecipe maps the
 * upper-cased display name to one of four recipes, and RunInstallRecipe dispatches to a helper
 * that checks which expected files exist in the package folder, starts them through RunInstaller
 * or RunMsiInstaller in a fixed order and appends each result to a RecipeRun. Absent files are
 * skipped without error, so a recipe may start nothing. For network devices the driver recipe then
 * reads refer.ini and the driver's INF file to create a print queue through the environment's
 * spooler.
 */
#include "install/InstallRecipe.h"

#include "install/InstallEnvironment.h"
#include "install/InstallerStart.h"
#include "install/PrinterQueue.h"
#include "platform/DebugOutput.h"
#include "platform/Registry.h"
#include "shell/CommandLine.h"
#include "shell/Log.h"
#include "shell/ProfileReader.h"

#include <QDir>
#include <QFileInfo>

namespace ridor {

namespace {

// A file of the package: relative uses "/" between folders.
QString InPackage(const QString& packageFolder, const QString& relative) { return packageFolder + u'/' + relative; }

// QFileInfo::exists is true for folders too; the recipes use it only to decide whether to skip a
// step.
bool Exists(const QString& path) { return QFileInfo::exists(path); }

// "-s -f1"<answer file>"": InstallShield's silent mode with an answer file.
// Paths are quoted by the command-line rules, so a quote inside a package's
// or a file's name stays part of the path instead of splitting the line.
QString AnswerFileParams(const QString& answerFile) {
  // There is no space between -f1 and the quoted path, so the answer file is one argument glued to
  // the switch.
  return QStringLiteral("-s -f1") + QuoteForCommandLine(answerFile);
}

// Creates the network queue for a printer driver that the package's setup
// has put below the program-files folder. The queue's name when it was
// created; empty otherwise.
QString RunPrinterStep(const InstallEnvironment& env, const QString& packageFolder, const DeviceInfo& device) {
  LogF("CRidorirOzorazDlg - check whether it is a printer");
  const QString referIni = InPackage(packageFolder, QStringLiteral("refer.ini"));
  const bool found = Exists(referIni);
  LogF("CRidorirOzorazDlg - PrinterReferIniPath: %s, Found: %d", referIni, found ? 1 : 0);
  // Without refer.ini the package is not treated as a printer; this and every later early return
  // give an empty name, which the RecipeRun reads as no queue.
  if (!found) {
    return {};
  }
  const QString driverPath =
      GetPrivateProfileString(QStringLiteral("DATA"), QStringLiteral("DriverPath"), QString(), referIni);
  LogF("CRidorirOzorazDlg - DriverPath: %s", driverPath);
  if (driverPath.isEmpty()) {
    return {};
  }
  LogF("CRidorirOzorazDlg - it is a printer");
  LogF("CRidorirOzorazDlg - install network printer");
  const QString programFiles = env.programFilesFolder;
  QString driverFolderName = driverPath;
  // DriverPath may use backslashes; they become '/' so the folder joins the '/' path, e.g.
  // "Vendor\X" gives "<program files>/Vendor/X/Printer/Driver".
  driverFolderName.replace(u'\\', u'/');
  const QString printerDriverPath = programFiles + u'/' + driverFolderName + QStringLiteral("/Printer/Driver");
  const QString wildcard = printerDriverPath + QStringLiteral("/*.inf");
  LogF("CRidorirOzorazDlg - ProgramFileFolderPath: %s", programFiles);
  LogF("CRidorirOzorazDlg - PrinterDriverPath: %s", printerDriverPath);
  LogF("CRidorirOzorazDlg - Wildcard: %s", wildcard);
  // The first match in name order, so that a folder with several INF files
  // always gives the same one. The pattern ignores case, as it does where
  // the packages are made.
  const QStringList infFiles =
      QDir(printerDriverPath).entryList({QStringLiteral("*.inf")}, QDir::Files | QDir::Hidden, QDir::Name);
  if (infFiles.isEmpty()) {
    return {};
  }
  const QString infPath = printerDriverPath + u'/' + infFiles.front();
  LogF("CRidorirOzorazDlg - PrinterInfPath: %s", infPath);
  const QString driverName =
      GetPrivateProfileString(QStringLiteral("Strings"), QStringLiteral("DriverName"), QString(), infPath, 1024);
  LogF("CRidorirOzorazDlg - DriverName: %s", driverName);
  // An INF with no DriverName entry in its Strings section ends the step with no queue.
  if (driverName.isEmpty()) {
    return {};
  }
  // The queue name comes from the device's model: model "M1" gives "M1 Printer (Network)".
  const QString queueName = Format("%s Printer (Network)", device.Model.str());
  // A null spooler, which InstallEnvironment allows, still runs every check above and logs the
  // name it would have used.
  if (env.spooler == nullptr) {
    LogF("CRidorirOzorazDlg - no print spooler, queue not created: %s", queueName);
    return {};
  }
  const bool created = DurorirAddPrinter(*env.spooler, queueName, driverName, device.IP.str(),
                                         QStringLiteral("WinPrint"), QStringLiteral("9100"));
  // An empty name tells the caller that DurorirAddPrinter reported failure.
  return created ? queueName : QString();
}

void RunDriverRecipe(const InstallEnvironment& env, const QString& packageFolder, const DeviceInfo& device,
                     RecipeRun& ran) {
  LogF("CRidorirOzorazDlg - install driver");
  const QString installer = InPackage(packageFolder, QStringLiteral("setup.exe"));
  LogF("CRidorirOzorazDlg - installer: %s", installer);
  // Without setup.exe nothing runs, not even the printer step, because the answer files are only
  // arguments to it.
  if (!Exists(installer)) {
    return;
  }
  // First the earlier installation is removed, then the driver installed.
  for (const char* answerFileName : {"uninstall.iss", "setup.iss"}) {
    const QString answerFile = InPackage(packageFolder, QString::fromLatin1(answerFileName));
    LogF("CRidorirOzorazDlg - iss file: %s", answerFile);
    if (Exists(answerFile)) {
      const QString params = AnswerFileParams(answerFile);
      LogF("CRidorirOzorazDlg - Params: %s", params);
      // setup.exe starts once for each answer file present, so a package may run it zero, one or
      // two times.
      ran.installers.push_back(RunInstaller(env, installer, params));
    }
  }
  // Only network scanners and network printers get a queue; other connection types end after the
  // installers.
  if (device.ConnectType == ConnectNetworkScanner || device.ConnectType == ConnectNetworkPrinter) {
    ran.queue = RunPrinterStep(env, packageFolder, device);
  }
}

// One row of the PaperPort table.
enum class PaperPortCondition { Always, Wow64, NotWow64 };
struct PaperPortStep {
  PaperPortCondition condition;
  const char* file;  // relative to the package folder, as the log names it
  bool msi;
};

// Rows run top to bottom; Wow64 rows run only when isWow64 answers true and NotWow64 rows only
// when it answers false, so exactly one of the last two rows applies.
constexpr PaperPortStep kPaperPortSteps[] = {
    {PaperPortCondition::Always, "Prerequisite\\msxml6_x86.msi", true},
    {PaperPortCondition::Always, "Prerequisite\\vcredist2005_x86.exe", false},
    {PaperPortCondition::Wow64, "Prerequisite\\System64\\vcredist2005_x64.exe", false},
    {PaperPortCondition::Always, "Prerequisite\\vcredist2008_x86.exe", false},
    {PaperPortCondition::Wow64, "Prerequisite\\System64\\vcredist2008_x64.exe", false},
    {PaperPortCondition::Always, "Prerequisite\\vcredist2010_x86.exe", false},
    {PaperPortCondition::Wow64, "Prerequisite\\System64\\vcredist2010_x64.exe", false},
    {PaperPortCondition::Always, "PaperPort\\Nuance PaperPort 14.msi", true},
    {PaperPortCondition::Always, "PDFViewer\\Nuance PDF Viewer SE.msi", true},
    {PaperPortCondition::NotWow64, "PPImgPrinter\\System32\\PaperPort Image Printer.msi", true},
    {PaperPortCondition::Wow64, "PPImgPrinter\\System64\\PaperPort Image Printer 64-bit.msi", true},
};

// The package-relative name as a path below packageFolder.
QString PackageFile(const QString& packageFolder, const char* relative) {
  QString path = QString::fromLatin1(relative);
  // The table uses backslashes; converting them gives the '/' form that InPackage joins with.
  path.replace(u'\\', u'/');
  return InPackage(packageFolder, path);
}

// .NET Framework 4 counts as missing when its "Install" value reads 0 or
// cannot be read.
bool DotNet4Missing() {
  std::uint32_t installed = 0;
  const bool read =
      ReadMachineRegistryDword(QStringLiteral("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Client"),
                               QStringLiteral("Install"), &installed);
  // A failed read counts as missing, so an unreadable key leads to starting the prerequisite
  // whenever its file exists.
  return !read || installed == 0;
}

void RunPaperPortRecipe(const InstallEnvironment& env, const QString& packageFolder, RecipeRun& ran) {
  LogF("CRidorirOzorazDlg - install PaperPort");
  LogF("CRidorirOzorazDlg - install Prerequisite\\dotNetFx40_Full_x86_x64.exe");
  // An empty isWinVistaOrLater counts as Vista or later, which skips the prerequisite; it is
  // considered only on older systems.
  const bool vistaOrLater = env.isWinVistaOrLater ? env.isWinVistaOrLater() : true;
  if (!vistaOrLater && DotNet4Missing()) {
    LogF("CRidorirOzorazDlg - there is no .NET installed");
    const QString installer = PackageFile(packageFolder, "Prerequisite\\dotNetFx40_Full_x86_x64.exe");
    LogF("CRidorirOzorazDlg - InsallerFilePath: %s", installer);
    if (Exists(installer)) {
      ran.installers.push_back(RunInstaller(env, installer, QStringLiteral("/q")));
    }
  }
  // An empty isWow64 counts as false, so only the Always and NotWow64 rows run.
  const bool wow64 = env.isWow64 ? env.isWow64() : false;
  for (const PaperPortStep& step : kPaperPortSteps) {
    if ((step.condition == PaperPortCondition::Wow64 && !wow64) ||
        (step.condition == PaperPortCondition::NotWow64 && wow64)) {
      continue;
    }
    LogF("CRidorirOzorazDlg - install %s", QString::fromLatin1(step.file));
    const QString file = PackageFile(packageFolder, step.file);
    if (!Exists(file)) {
      continue;
    }
    LogF("CRidorirOzorazDlg - InsallerFilePath: %s", file);
    if (step.msi) {
      // MSI rows pass /i, the quoted path and /quiet to RunMsiInstaller; the other rows pass /q to
      // RunInstaller.
      const QString params = QStringLiteral("/i ") + QuoteForCommandLine(file) + QStringLiteral(" /quiet");
      LogF("CRidorirOzorazDlg - Params: %s", params);
      ran.installers.push_back(RunMsiInstaller(env, file, params));
    } else {
      ran.installers.push_back(RunInstaller(env, file, QStringLiteral("/q")));
    }
  }
}

void RunCardReaderRecipe(const InstallEnvironment& env, const QString& packageFolder, RecipeRun& ran) {
  const QString installer = InPackage(packageFolder, QStringLiteral("setup.exe"));
  if (!Exists(installer)) {
    return;
  }
  // install.iss is handed over whether or not the package has it.
  const QString params = AnswerFileParams(InPackage(packageFolder, QStringLiteral("install.iss")));
  LogF("CRidorirOzorazDlg - InsallerFilePath: %s", installer);
  LogF("CRidorirOzorazDlg - Params: %s", params);
  ran.installers.push_back(RunInstaller(env, installer, params));
}

void RunGenericRecipe(const InstallEnvironment& env, const QString& packageFolder, RecipeRun& ran) {
  QString installer = InPackage(packageFolder, QStringLiteral("setup.exe"));
  // AUTORUN.exe is tried only when setup.exe is absent; when neither exists nothing starts and the
  // RecipeRun stays empty.
  if (!Exists(installer)) {
    installer = InPackage(packageFolder, QStringLiteral("AUTORUN.exe"));
  }
  // The chosen path goes to the debug output even when no such file exists.
  DebugOutput(installer + u'\n');
  if (Exists(installer)) {
    ran.installers.push_back(RunInstaller(env, installer, QStringLiteral("/s")));
  }
}

}  // namespace

InstallRecipe ChooseInstallRecipe(const QString& displayName) {
  // Upper-casing makes the match ignore case, and the first matching test wins, so a name holding
  // words of two recipes gets the earlier one, e.g. "x driver" gives Driver.
  const QString name = displayName.toUpper();
  const auto has = [&name](const char* word) { return name.contains(QString::fromLatin1(word)); };
  if (has("DRIVER")) {
    return InstallRecipe::Driver;
  }
  if (has("PAPERPORT") || has("PAPER PORT")) {
    return InstallRecipe::PaperPort;
  }
  if (has("WORLD CARD") || has("VOZEDEZOR")) {
    return InstallRecipe::CardReader;
  }
  // Any name matching none of the words, an empty one included, gets Generic.
  return InstallRecipe::Generic;
}

RecipeRun RunInstallRecipe(InstallRecipe recipe, const InstallEnvironment& env, const QString& packageFolder,
                           const DeviceInfo& device) {
  RecipeRun ran;
  // Every enumerator is handled; a value outside them leaves ran empty.
  switch (recipe) {
    case InstallRecipe::Driver:
      RunDriverRecipe(env, packageFolder, device, ran);
      break;
    case InstallRecipe::PaperPort:
      RunPaperPortRecipe(env, packageFolder, ran);
      break;
    case InstallRecipe::CardReader:
      RunCardReaderRecipe(env, packageFolder, ran);
      break;
    case InstallRecipe::Generic:
      RunGenericRecipe(env, packageFolder, ran);
      break;
  }
  return ran;
}

}  // namespace ridor
