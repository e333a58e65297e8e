// The list's type-to-search panel (pnlSearch): hidden below the page's
// bottom edge, it slides up when a character is typed on the grid or Tab
// reaches its box, holds the box to what typing lets in, and shows
// "Не найдено". It only asks; the page searches.
#pragma once

#include <QChar>
#include <QObject>
#include <QString>

class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QWidget;

namespace kantira::ui {

class ListSearchPanel : public QObject {
    Q_OBJECT
public:
    // Made on `page`, whose bottom edge it hides behind.
    explicit ListSearchPanel(QWidget* page);

    // A key that types a character (not a control key, not Ctrl with a key).
    static bool isTypedCharacter(QChar c);

    QFrame* frame() const { return m_frame; }
    QLineEdit* edit() const { return m_edit; }
    bool isShown() const { return m_shown; }
    // The top of the hidden panel: the page's bottom edge.
    int hiddenTop() const;
    // Opens it with the box holding `character` (empty for none), or closes it.
    void toggle(QChar character = QChar());
    // Counts it hidden at once, without sliding (place() puts it there).
    void hideAtOnce() { m_shown = false; }
    // At the page's bottom right, beside the grid's scroll bar.
    void place(int scrollBarWidth);
    void setNotFound(bool shown);

signals:
    // A key went up in the box: the page searches for `text`.
    void keyReleased(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void slideTo(bool shown);

    QWidget* m_page;
    QFrame* m_frame = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_notFound = nullptr;
    bool m_shown = false;
};

} // namespace kantira::ui
