#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

// Every parameterised test takes its rows from a table whose rows carry a
// `name`. The test is called after the row, and a failure prints the name,
// not the row's memory, which changes with every link.
namespace kelvor::testing_support {

template <class Row>
concept NamedRow = requires(const Row &row) { std::string_view(row.name); };

// GoogleTest accepts only letters, digits and underscores in a test's name.
inline std::string identifierFrom(std::string_view text)
{
    std::string name;
    for (const char ch : text) {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')
                           || (ch >= '0' && ch <= '9') || ch == '_';
        name.push_back(plain ? ch : '_');
    }
    return name.empty() ? "_" : name;
}

struct RowName {
    template <NamedRow Row>
    std::string operator()(const testing::TestParamInfo<Row> &info) const
    {
        return identifierFrom(info.param.name);
    }
};

// Found through `using testing_support::PrintTo;` in the namespace of the
// row's type.
template <NamedRow Row>
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

} // namespace kelvor::testing_support
