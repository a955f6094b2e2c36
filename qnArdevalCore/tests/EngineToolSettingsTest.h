#pragma once
// Engine-tool tests that need settings: the singleton reads the given
// "DebugEngine" lines with LogFilesLocation pointing at a fresh dump folder.
#include "SettingsTestSupport.h"

#include <filesystem>
#include <string>

namespace enginetooltest
{
class EngineToolSettingsTest : public settingstest::SettingsTest
{
protected:
    // The dump folder, with its trailing separator.
    std::string UseSettings(const std::string& lines)
    {
        const std::string folder = m_folder.File("dumps/");
        std::filesystem::create_directories(folder);
        WriteIni("[DebugEngine]\n" + lines + "LogFilesLocation=" + folder + "\n");
        Register(&m_handler);
        return folder;
    }

private:
    settingstest::CountingHandler m_handler;
};
} // namespace enginetooltest
