#include "layout.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kelvor::layout {

const ControlSpec &control(std::string_view name)
{
    const auto it = std::find_if(controls.begin(), controls.end(),
                                 [name](const ControlSpec &entry) { return entry.name == name; });
    if (it == controls.end())
        throw std::invalid_argument("no control named " + std::string(name));
    return *it;
}

namespace {

void appendChildren(std::string_view parent, std::vector<std::string_view> &sequence)
{
    std::vector<const ControlSpec *> children;
    for (const ControlSpec &entry : controls)
        if (entry.parent == parent && entry.tabOrder >= 0)
            children.push_back(&entry);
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

Rect radioRect(int index, int count, int groupWidth, int groupHeight, int captionHeight)
{
    const int free = groupHeight - captionHeight - captionGapAbove - frameBottom;
    const int rowHeight = free / count;
    const int top = captionHeight + captionGapAbove + (free % count) / 2;
    return {radioLeft, top + index * rowHeight, groupWidth - radioLeft - radioRightMargin, rowHeight};
}

} // namespace kelvor::layout
