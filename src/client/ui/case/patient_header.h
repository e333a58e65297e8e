// The line above the case pages that names whose case is open: names,
// birth date, SNILS and the case's organisation. Too long a line is cut
// with an ellipsis and shown whole in its tooltip.
#pragma once

#include <QLabel>
#include <QString>

namespace kantira::ui {

struct PatientSummary {
    QString fam;
    QString im;
    QString ot;
    QString birthDate;
    QString snils;
    QString organisation;
};

// The parts that are known, in that order; empty for an empty case.
QString patientLine(const PatientSummary& p);

class PatientHeader : public QLabel {
    Q_OBJECT
public:
    explicit PatientHeader(QWidget* parent = nullptr);

    void setPatient(const PatientSummary& p);
    // The whole line, before any cut.
    QString wholeLine() const { return m_line; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString m_line;
};

} // namespace kantira::ui
