#include "fake_view.h"

namespace kelvor::testing_support {

namespace {

const char *const controlNames[] = {"rgPracovnici", "gbStroje", "btnPotvrdit", "btnVratit", "btnUlozit"};

} // namespace

FakeView::FakeView(int workers, int machines) : boxes(static_cast<std::size_t>(machines)), workerCount(workers)
{
}

std::vector<std::u16string> FakeView::workerNames() const
{
    const std::vector<std::u16string> all{u"Bělohrad Ota", u"Cejnarová Lída", u"Čermák Vít", u"Fikar Igor",
                                          u"Grulich Milan", u"Mádlová Iva", u"Nedbal Petr", u"Řezníček Tomáš",
                                          u"Tichánek Oldřich", u"Vašíček Libor"};
    return {all.begin(), all.begin() + workerCount};
}

std::vector<std::string> FakeView::machineIds() const
{
    const std::vector<std::string> all{"Soustruh", "Horizontka", "Vrtacka", "Hoblovka", "Bruska",
                                       "Laser1", "Laser2", "Trumatic", "Velke_nuzky", "Male_nuzky"};
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(boxes.size())};
}

void FakeView::setMachineStates(std::span<const TCheckBoxState> states)
{
    for (std::size_t c = 0; c < states.size(); ++c)
        boxes.at(c) = states[c];
    log.push_back("boxes");
}

void FakeView::showMessage(const Zprava &message)
{
    messages.push_back(message);
    if (whileMessageShown)
        whileMessageShown();
}

void FakeView::setControlEnabled(Control control, bool on)
{
    enabled[static_cast<int>(control)] = on;
    log.push_back(std::string(on ? "+" : "-") + controlNames[static_cast<int>(control)]);
}

void FakeView::focusControl(Control control)
{
    focus = control;
    log.push_back(std::string("focus ") + controlNames[static_cast<int>(control)]);
}

std::string FakeView::enabledFlags() const
{
    std::string flags;
    for (Control c : {Control::gbStroje, Control::btnPotvrdit, Control::btnVratit, Control::btnUlozit})
        flags += isEnabled(c) ? '1' : '0';
    return flags;
}

std::string FakeView::boxStates() const
{
    std::string states;
    for (TCheckBoxState s : boxes)
        states += static_cast<char>('0' + s);
    return states;
}

void FakeView::clickBox(int c)
{
    if (!isEnabled(Control::gbStroje))
        return;
    boxes.at(c) = afterClick(boxes.at(c));
}

} // namespace kelvor::testing_support
