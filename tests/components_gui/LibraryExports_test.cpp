// The program takes the compression streams and the components from the shared component
// library; these tests check that the code really comes from there and not from a static copy.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "components/bzstreams.h"
#include "components/widgets/IndicePanel.h"
#include "components/widgets/TrayIcon.h"

namespace quorin {
namespace {

std::string ModuleOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}

// The object's vtable lies in the module that defines the class's first virtual function.
const void* VtableOf(const void* object) { return *static_cast<const void* const*>(object); }

bool InComponentLibrary(const std::string& module) { return module.find("libQuorinComponents") != std::string::npos; }

TEST(LibraryExportsTest, StreamsComeFromTheComponentLibrary) {
  TMemoryStream compressed;
  {
    TBZCompressionStream out(bs9, compressed);
    EXPECT_TRUE(InComponentLibrary(ModuleOf(VtableOf(&out)))) << ModuleOf(VtableOf(&out));
    out.Write("index tile", 10);
    out.Finish();
  }
  compressed.Rewind();
  TBZDecompressionStream in(compressed);
  EXPECT_TRUE(InComponentLibrary(ModuleOf(VtableOf(&in)))) << ModuleOf(VtableOf(&in));
  char text[16] = {};
  EXPECT_EQ(in.Read(text, sizeof text), 10u);
  EXPECT_EQ(std::string(text), "index tile");
  EXPECT_TRUE(InComponentLibrary(ModuleOf(reinterpret_cast<const void*>(&CompressRecord))));
}

TEST(LibraryExportsTest, ComponentsComeFromTheComponentLibrary) {
  EXPECT_TRUE(InComponentLibrary(ModuleOf(&TIndicePanel::staticMetaObject)));
  EXPECT_TRUE(InComponentLibrary(ModuleOf(&TTrayIcon::staticMetaObject)));
  EXPECT_TRUE(InComponentLibrary(ModuleOf(reinterpret_cast<const void*>(&GeneralText))));
}

}  // namespace
}  // namespace quorin
