#pragma once
// Commands that are always enabled and disabled together: menu items and buttons.

#include <QAction>
#include <QPointer>
#include <QWidget>
#include <vector>

class CommandGroup {
public:
    void Add(QAction* action) { actions_.emplace_back(action); }
    void Add(QWidget* widget) { widgets_.emplace_back(widget); }

    // Sets every member to the same state in one step.
    void SetEnabled(bool enabled) {
        enabled_ = enabled;
        for (const auto& a : actions_)
            if (a) a->setEnabled(enabled);
        for (const auto& w : widgets_)
            if (w) w->setEnabled(enabled);
    }
    bool Enabled() const { return enabled_; }

private:
    std::vector<QPointer<QAction>> actions_;
    std::vector<QPointer<QWidget>> widgets_;
    bool enabled_ = true;
};
