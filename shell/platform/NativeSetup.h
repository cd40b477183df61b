#pragma once
// Chooses the native activity of this build at start-up. On the desktop: the stand-in, which
// answers "getDeviceID" with the setting "device.id", follows the script named by
// "native.script" (when set) and never logs the value of a secret setting.
//
//   std::string error;
//   if (!NativeSetup::InstallDesktop(error)) return Fatal(error);  // names the file and line

#include <string>
#include <vector>

class NativeSetup {
public:
    static bool InstallDesktop(std::string& error);
    // The values of every secret setting that is set (what the stand-in masks in its log).
    static std::vector<std::string> SecretValues();
};
