/*
 * Derives the keyboard order, the name lists and the radio rows from the layout's tables. The tab
 * order walks the controls as a tree linked by parent names, starting at the window. Names are
 * decoded from UTF-8 by hand, which the compile-time check on pracovnici keeps within one UTF-16
 * unit per character.
 */
#include "layout.h"

#include <algorithm>

namespace kelvor::layout {

namespace {

// Depth first: a control is followed by its whole subtree before its next sibling. A negative
// tabOrder leaves out the control and everything under it.
void appendChildren(std::string_view parent, std::vector<std::string_view> &sequence)
{
    std::vector<const ControlSpec *> children;
    for (const ControlSpec &entry : controls)
        if (entry.parent == parent && entry.tabOrder >= 0)
            children.push_back(&entry);
    // Stable, so equal tabOrder values keep their order in the table.
    std::stable_sort(children.begin(), children.end(),
                     [](const ControlSpec *a, const ControlSpec *b) { return a->tabOrder < b->tabOrder; });
    for (const ControlSpec *child : children) {
        sequence.push_back(child->name);
        appendChildren(child->name, sequence);
        if (child->name == "gbStroje")
            for (const Stroj &stroj : stroje)
                sequence.push_back(stroj.id);
    }
}

// The names are Czech: every character has at most three bytes in UTF-8
// and one unit in UTF-16.
constexpr bool withinOneUnit(std::string_view utf8)
{
    return std::none_of(utf8.begin(), utf8.end(), [](char byte) { return static_cast<unsigned char>(byte) >= 0xF0; });
}

static_assert(std::all_of(pracovnici.begin(), pracovnici.end(), withinOneUnit));

std::u16string utf16(std::string_view utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        // The mask keeps the lead byte's payload: five bits for two bytes, four for three. For C5
        // BE, 5 shifted by six plus 3E gives U+017E.
        unsigned point = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
        for (std::size_t k = 1; k < length; ++k)
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        out.push_back(static_cast<char16_t>(point));
        i += length;
    }
    return out;
}

} // namespace

std::vector<std::string_view> tabSequence()
{
    std::vector<std::string_view> sequence;
    appendChildren(window.name, sequence);
    return sequence;
}

int machineIndex(std::string_view id)
{
    const auto it = std::find_if(stroje.begin(), stroje.end(), [id](const Stroj &stroj) { return stroj.id == id; });
    return it == stroje.end() ? -1 : static_cast<int>(it - stroje.begin());
}

std::vector<std::u16string> workerNames(std::size_t count)
{
    std::vector<std::u16string> names;
    // A count beyond the table makes at() throw.
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(utf16(pracovnici.at(i)));
    return names;
}

std::vector<std::string> machineIds(std::size_t count)
{
    std::vector<std::string> ids;
    for (std::size_t c = 0; c < count; ++c)
        ids.emplace_back(stroje.at(c).id);
    return ids;
}

// count must not be zero, as it divides the free height.
Rect radioRect(int index, int count, int groupWidth, int groupHeight, int captionHeight)
{
    const int free = groupHeight - captionHeight - captionGapAbove - frameBottom;
    const int rowHeight = free / count;
    // Half the rounding remainder goes above the rows: 103 free pixels for 4 rows give 25 each, 1
    // above and 2 below.
    const int top = captionHeight + captionGapAbove + (free % count) / 2;
    return {radioLeft, top + index * rowHeight, groupWidth - radioLeft - radioRightMargin, rowHeight};
}

} // namespace kelvor::layout
