// A flat button that stays down within a group: buttons of one parent with
// the same non-zero group index release each other, so exactly one is down;
// unless all-up is allowed, clicking the down button keeps it down. Group
// index 0 makes an ordinary push button that does not stay down. "Down" is
// the checked state: setChecked(true) releases the rest of the group.
#pragma once

#include <QPushButton>

namespace kantira::ui {

class GroupedButton : public QPushButton {
    Q_OBJECT
public:
    explicit GroupedButton(const QString& text = {}, QWidget* parent = nullptr);

    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int index);

    bool allowAllUp() const { return m_allowAllUp; }
    void setAllowAllUp(bool allow) { m_allowAllUp = allow; }

protected:
    void nextCheckState() override;

private:
    void releaseOthers();

    int m_groupIndex = 0;
    bool m_allowAllUp = false;
};

} // namespace kantira::ui
