#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "InventorySource.h"

using namespace lmr::platform;
namespace fs = std::filesystem;

TEST(InventorySourceTest, ThisMachine) {
  auto source = CreateLinuxInventorySource();
  TInventoryHardware hw = source->Hardware();
  EXPECT_FALSE(hw.Computer.empty());
  EXPECT_FALSE(hw.CPUName.empty());
  EXPECT_GE(hw.CPUPhysicalCount, 1);
  EXPECT_GE(hw.CPUCoreCount, 1);
  EXPECT_GT(hw.PhysicalTotal, 64ULL * 1024 * 1024);
  TInventoryOS os = source->OperatingSystem();
  EXPECT_FALSE(os.OSName.empty());
  EXPECT_GE(os.MajorVersion, 2);
  EXPECT_GE(source->InstalledPrograms().size(), 100u);
}

TEST(InventorySourceTest, ReadsTheFilesOfATree) {
  fs::path root = fs::temp_directory_path() / "lmr-inventory-tree";
  fs::remove_all(root);
  auto write = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  };
  write("sys/class/dmi/id/sys_vendor", "  Contoso Ltd \n");
  write("sys/class/dmi/id/product_name", "Box 9000\n");
  std::string cpu;
  for (int p = 0; p < 2; ++p)
    for (int t = 0; t < 4; ++t)
      cpu += "processor\t: " + std::to_string(p * 4 + t) +
             "\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz\nstepping\t: 1\n"
             "physical id\t: " + std::to_string(p) + "\ncpu cores\t: 2\n\n";
  write("proc/cpuinfo", cpu);
  write("proc/meminfo", "MemTotal:       16777216 kB\nMemFree:         1024 kB\n");
  write("etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                          "VERSION_ID=\"12\"\nVERSION_CODENAME=bookworm\n");
  write("var/lib/dpkg/status",
        "Package: bash\nStatus: install ok installed\nVersion: 5.2.15-2+b2\nDescription: shell\n multi line\n\n"
        "Package: gone\nStatus: deinstall ok config-files\nVersion: 1.0\n\n"
        "Package: zlib1g\nStatus: install ok installed\nArchitecture: amd64\nVersion: 1:1.2.13.dfsg-1");
  auto source = CreateLinuxInventorySource(root.string(), "host1", "6.1.0-13-amd64");

  TInventoryHardware hw = source->Hardware();
  EXPECT_EQ(hw.Computer, "host1");
  EXPECT_EQ(hw.SystemManufacturer, "Contoso Ltd");
  EXPECT_EQ(hw.SystemModel, "Box 9000");
  EXPECT_EQ(hw.CPUPhysicalCount, 2);
  EXPECT_EQ(hw.CPUVendor, "Intel");
  EXPECT_EQ(hw.CPUName, "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz");
  EXPECT_EQ(hw.CPUStepping, 1);
  EXPECT_EQ(hw.CPUCoreCount, 4);
  EXPECT_EQ(hw.PhysicalTotal, 16777216ULL * 1024);

  TInventoryOS os = source->OperatingSystem();
  EXPECT_EQ(os.OSName, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(os.OSEdition, "bookworm");
  EXPECT_EQ(os.MajorVersion, 6);
  EXPECT_EQ(os.MinorVersion, 1);
  EXPECT_EQ(os.BuildNumber, 0);

  auto programs = source->InstalledPrograms();
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0].Name, "bash");
  EXPECT_EQ(programs[0].Version, "5.2.15-2+b2");
  EXPECT_EQ(programs[1].Name, "zlib1g");
  EXPECT_EQ(programs[1].Version, "1:1.2.13.dfsg-1");

  fs::remove(root / "var/lib/dpkg/status");
  EXPECT_THROW(source->InstalledPrograms(), std::runtime_error);
  fs::remove_all(root);
}
