// A page of the main window's page area, and what a page may ask of the
// window around it. Each page owns its controls; the window only shows,
// hides and activates pages and runs commands.
#pragma once

#include "client/ui/shell_contract/command_table.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

class QFrame;

namespace kantira::ui {

class ShellPage;

// The main window as its pages see it.
class Shell {
public:
    virtual ~Shell() = default;
    virtual void RunCommand(Command command) = 0;
    virtual Command CurrentCommand() const = 0;
    virtual ShellPage* activePage() const = 0;
    // The side menu: slide in or out at rest, slide out always.
    virtual void ToggleMenu() = 0;
    virtual void HideMenu() = 0;
    virtual bool menuHidden() const = 0;
    // The text of the selected reporting year ("Все года" or a year).
    virtual QString reportingYearText() const = 0;
    // The pages, their tabs, and the way back to the list.
    virtual ShellPage* page(PageSlot slot) const = 0;
    virtual bool isTabVisible(PageSlot slot) const = 0;
    virtual void setTabVisible(PageSlot slot, bool visible) = 0;
    virtual void activatePage(PageSlot slot) = 0;
    virtual void ClientCancelClick() = 0;
};

class ShellPage : public QWidget {
    Q_OBJECT
public:
    // `objectName` is the page's component name, e.g. "tsSetting".
    ShellPage(const char* objectName, QWidget* parent = nullptr);

    // Runs when a command has just made this page the active one.
    virtual void enter() {}
    // The Save action of the commands that name this page; true when saved,
    // and the window then returns to the list.
    virtual bool save() { return false; }
    // Runs a command that shows no page and names this page as its actor.
    virtual void act() {}
    // Asked before the user leaves the command that this page saves (Esc,
    // "Отмена"); false keeps the page open.
    virtual bool mayLeave() { return true; }

    // The page's state: enabled pages and the panels that follow them are
    // white, disabled ones grey. A page whose list must stay usable when
    // read-only overrides this.
    virtual void applyPageState(bool enabled);
    bool pageStateEnabled() const { return m_stateEnabled; }

protected:
    // A frame named `name`, child of `parent`, painted with the page's state
    // colour.
    QFrame* addFollowingPanel(QWidget* parent, const QString& name);

private:
    QList<QWidget*> m_followingPanels;
    bool m_stateEnabled = true;
};

inline const QColor kPageEnabled(255, 255, 255);
inline const QColor kPageDisabled(160, 160, 164);
inline const QColor kReadOnlyText(0, 0, 0);

} // namespace kantira::ui
