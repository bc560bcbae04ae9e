#pragma once

#include "devices/DeviceInfo.h"

#include <QString>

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

// Runs the recipe's installers from packageFolder one after the other, each
// to its end. device is the item's copy of the device record (the printer
// step reads its model, connection and address). Runs on the install worker.
void RunInstallRecipe(InstallRecipe recipe, const InstallEnvironment& env, const QString& packageFolder,
                      const DeviceInfo& device);

}  // namespace ridor
