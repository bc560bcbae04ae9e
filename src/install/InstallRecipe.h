#pragma once

#include "devices/DeviceInfo.h"
#include "download/RunReport.h"

#include <QString>

#include <vector>

namespace ridor {

struct InstallEnvironment;

// How a package is installed, chosen from the item's display name.
enum class InstallRecipe {
  Driver,      // setup.exe with the InstallShield answer files, then the printer step
  PaperPort,   // the PaperPort prerequisites and packages
  CardReader,  // setup.exe with install.iss
  Generic,     // setup.exe or AUTORUN.exe with "/s"
};

// The first of these the upper-cased name contains: "DRIVER", "PAPERPORT" or
// "PAPER PORT", "WORLD CARD" or "VOZEDEZOR"; otherwise the generic recipe.
InstallRecipe ChooseInstallRecipe(const QString& displayName);

// What a recipe ran: every installer it started or refused, in order, and
// the print queue the printer step created (empty when it created none).
struct RecipeRun {
  std::vector<InstallerRun> installers;
  QString queue;
};

// Runs the recipe's installers from packageFolder one after the other, each
// to its end. device is the item's copy of the device record (the printer
// step reads its model, connection and address). Runs on the install worker.
RecipeRun RunInstallRecipe(InstallRecipe recipe, const InstallEnvironment& env, const QString& packageFolder,
                           const DeviceInfo& device);

}  // namespace ridor
