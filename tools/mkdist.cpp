// Placeholder until the generator lands: creates an empty Data/ folder marker.
#include <cstdio>
#include <filesystem>
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::filesystem::create_directories(std::string(argv[2]) + "/Data");
  std::FILE* f = std::fopen((std::string(argv[2]) + "/Data/fund").c_str(), "ab");
  if (f) std::fclose(f);
  return 0;
}
