// The three deliverables are built for the machine this test is built for: i386 in build32/.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <iterator>
#include <string>

namespace {

#if defined(__i386__)
const int kMachine = EM_386;
#elif defined(__x86_64__)
const int kMachine = EM_X86_64;
#endif
// The expected ELF class follows the pointer size this test is compiled with.
const int kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

struct Deliverable {
    const char* name;
    const char* path;
    int type;
};

// Makes googletest print the deliverable's path in failure messages.
void PrintTo(const Deliverable& in_deliverable, std::ostream* out) { *out << in_deliverable.path; }

class Deliverables : public ::testing::TestWithParam<Deliverable> {};

TEST_P(Deliverables, AreBuiltForThisTarget)
{
    std::ifstream file(GetParam().path, std::ios::binary);
    ASSERT_TRUE(file) << GetParam().path;
    // Reads the whole file as bytes.
    const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // e_type and e_machine sit at the same offsets in both classes.
    ASSERT_GE(image.size(), sizeof(Elf32_Ehdr));
    Elf32_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    // A file without the ELF magic stops the test before its header fields are compared.
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_EQ(header.e_ident[EI_CLASS], kClass);
    EXPECT_EQ(header.e_machine, kMachine);
    // Shared libraries are expected as ET_DYN, the program as ET_EXEC.
    EXPECT_EQ(header.e_type, GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Target, Deliverables,
                         ::testing::Values(Deliverable{"Tavimbra", TAVIMBRA_LIBRARY, ET_DYN},
                                           Deliverable{"mousecontrol", MOUSECONTROL_LIBRARY, ET_DYN},
                                           Deliverable{"kevlo", KEVLO_PROGRAM, ET_EXEC}),
                         [](const ::testing::TestParamInfo<Deliverable>& info) { return info.param.name; });

} // namespace
