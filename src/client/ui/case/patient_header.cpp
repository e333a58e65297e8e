/*
 * Builds the one-line patient summary and shows it in a fixed-height label that cuts the line to
 * its own width. setPatient keeps the whole line in m_line and in the tooltip, then fit elides it
 * on the right. Each resize runs fit again, so the shown text follows whatever width the layout
 * gives while wholeLine still returns the uncut text.
 */
#include "client/ui/case/patient_header.h"

#include "client/ui/common/animation.h"
#include "client/ui/shell_contract/page_widgets.h"

#include <QStringList>

namespace kantira::ui {

// Name parts that are blank after trimming are skipped. For example, a summary with only im and
// snils set gives the trimmed name, then "СНИЛС " and the trimmed number, joined by "  ·  ". A
// summary with every field empty gives an empty string. Birth date and organisation are tested
// untrimmed, so a whitespace-only value still counts as a part.
QString patientLine(const PatientSummary& p)
{
    QStringList name;
    for (const QString& part : {p.fam, p.im, p.ot}) {
        if (!part.trimmed().isEmpty())
            name << part.trimmed();
    }
    QStringList parts;
    if (!name.isEmpty())
        parts << name.join(QLatin1Char(' '));
    if (!p.birthDate.isEmpty())
        parts << QStringLiteral("д.р. ") + p.birthDate;
    if (!p.snils.trimmed().isEmpty())
        parts << QStringLiteral("СНИЛС ") + p.snils.trimmed();
    if (!p.organisation.isEmpty())
        parts << p.organisation;
    return parts.join(QStringLiteral("  ·  "));
}

PatientHeader::PatientHeader(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("lblPatient"));
    setFont(pixelFont(QStringLiteral("Tahoma"), 17));
    setContentsMargins(10, 2, 10, 2);
    SetBackgroundColour(this, QColor(255, 255, 225));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    // The line never widens the window: it is cut to the width it gets.
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The height is one text line plus four pixels, which matches the 2-pixel top and bottom
    // margins set above.
    setFixedHeight(fontMetrics().height() + 4);
}

void PatientHeader::setPatient(const PatientSummary& p)
{
    m_line = patientLine(p);
    setToolTip(m_line);
    fit();
}

void PatientHeader::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void PatientHeader::fit()
{
    // contentsRect leaves out the 10-pixel side margins, so the cut text fits inside them. m_line
    // itself stays whole.
    setText(fontMetrics().elidedText(m_line, Qt::ElideRight, contentsRect().width()));
}

} // namespace kantira::ui
