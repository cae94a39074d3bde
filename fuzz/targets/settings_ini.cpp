// The settings file: the profile-file reader on any text, then a write through it.
#include "fuzz/fuzz_common.h"
#include "platform/inifile.h"

// Loads the input as a settings file, reads typed values and one section, then writes a key and
// reads it back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorin;
  // One guard covers the whole sequence, so a read that throws also skips the write.
  fuzz::Expected([&] {
    TIniFile ini(fuzz::ScratchFile("settings.ini", fuzz::Text(data, size)));
    ini.ReadString("General", "OpenSource", "");
    ini.ReadInteger("Download", "Threads", 3);
    ini.ReadBool("General", "Tutorial", true);
    ini.ReadFloat("Chart", "Zoom", 1.5);
    ini.ReadDate("Update", "Last", 0);
    for (const std::string& key : ini.ReadSection("Statistic")) ini.ReadString("Statistic", key, "");
    ini.WriteString("General", "OpenSource", "LOC100");
    ini.ReadString("General", "OpenSource", "");
  });
  return 0;
}
