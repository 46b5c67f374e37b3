// Unit tests of printArray, called in-process with std::cout captured in a
// string. main closes standard output, which would end the test runner's own,
// so the process tests check it instead: its bytes, standard error and status.

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>

// main.cpp's printArray, called as printer_entry.cpp calls it.
void printArrayUnderTest(char* str, int x);

namespace {

using namespace std::string_literals;

// Sends everything written to a stream into a string while it lives.
class Capture {
  public:
    explicit Capture(std::ostream& stream)
        : stream_(stream), saved_(stream.rdbuf(buffer_.rdbuf()))
    {
    }
    ~Capture() { stream_.rdbuf(saved_); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::string text() const { return buffer_.str(); }

  private:
    std::ostringstream buffer_;
    std::ostream& stream_;
    std::streambuf* saved_;
};

struct PrintCase {
    const char* name;
    std::string array; // the array's elements; a NUL always follows them
    int start;
    std::string expected;
};

// Names the case in GoogleTest's messages, in place of the struct's raw bytes.
void PrintTo(const PrintCase& example, std::ostream* os)
{
    *os << example.name;
}

class PrintArrayTest : public testing::TestWithParam<PrintCase> {};

TEST_P(PrintArrayTest, WritesEachCharacterAndACommaUpToTheFirstNul)
{
    const PrintCase& example = GetParam();
    std::string array = example.array;
    Capture out(std::cout);

    printArrayUnderTest(array.data(), example.start);

    EXPECT_EQ(out.text(), example.expected);
    EXPECT_EQ(array, example.array) << "printArray must only read the array";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintArrayTest,
    testing::Values(
        PrintCase{"WholeText", "Hi there!", 0, "H,i, ,t,h,e,r,e,!,"},
        PrintCase{"FromIndex3SkipsTheFirstThree", "Hi there!", 3,
                  "t,h,e,r,e,!,"},
        PrintCase{"FromTheNulWritesNothing", "Hi there!", 9, ""},
        PrintCase{"EmptyArrayWritesNothing", "", 0, ""},
        PrintCase{"StopsAtTheFirstNul", "ab\0cd"s, 0, "a,b,"},
        PrintCase{"HighBytesAreWrittenUnchanged", "\x80\xff", 0, "\x80,\xff,"}),
    [](const testing::TestParamInfo<PrintCase>& param) {
        return std::string(param.param.name);
    });

} // namespace
