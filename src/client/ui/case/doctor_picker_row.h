// The doctor row of the case pages: a list of doctors in their one-line
// form and, beside it, the button to the doctors directory.
#pragma once

#include <QWidget>

#include <optional>

class QPushButton;

namespace kantira::ui {

class ComboBox;

class DoctorPickerRow : public QWidget {
    Q_OBJECT
public:
    // `listName` and `buttonName` are the component names of the list and
    // the button.
    DoctorPickerRow(const char* listName, const char* buttonName, const QString& buttonCaption, QWidget* parent);

    ComboBox* doctorList() const { return m_list; }
    QPushButton* directoryButton() const { return m_button; }
    // These doctors offered, none chosen; `takeOnly` chooses an only one.
    void offer(const QStringList& doctors, bool takeOnly = false);
    // The doctor of this text chosen when the list holds it; none when it
    // does not or when there is no doctor (a shown case never keeps the
    // doctor of the case shown before it).
    void choose(const std::optional<QString>& doctorText);
    // The chosen doctor's text.
    QString chosen() const;

private:
    ComboBox* m_list;
    QPushButton* m_button;
};

} // namespace kantira::ui
