/*
 * Builds the result page and shows a Recs record in it: the end date, three fixed lists of
 * treatment kind, place and method, and the recommendations memo. The lists get their items here
 * rather than from the editor's lists. load maps each stored 1-based code to a 0-based list
 * position.
 */
#include "client/ui/case/result_page.h"

#include "client/model/recs.h"

#include "client/ui/common/combo_box.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/memo.h"
#include "client/ui/shell_contract/editor_controls.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace kantira::ui {

ResultPage::ResultPage(QWidget* parent) : ShellPage("tsDataRez", parent)
{
    auto* page = new QVBoxLayout(this);
    auto* endGroup = captionedGroup(this, QStringLiteral("Окончание лечения"));
    auto* end = new QFormLayout(endGroup);
    dedtDateXEBOkon = namedDateEdit(endGroup, "dedtDateXEBOkon");
    cbbLechHar = namedList(endGroup, "cbbLechHar");
    cbbLechMesto = namedList(endGroup, "cbbLechMesto");
    cbbLechMetod = namedList(endGroup, "cbbLechMetod");
    // Item order follows the stored codes minus one: lechHar 2 selects ПАЛЛИАТИВНОЕ at position 1.
    cbbLechHar->addItems({QStringLiteral("РАДИКАЛЬНОЕ"), QStringLiteral("ПАЛЛИАТИВНОЕ"),
                          QStringLiteral("СИМПТОМАТИЧЕСКОЕ"), QStringLiteral("ОБСЛЕДОВАНИЕ")});
    cbbLechMesto->addItems({QStringLiteral("АМБУЛАТОРНО"), QStringLiteral("СТАЦИОНАРНО")});
    cbbLechMetod->addItems({QStringLiteral("ХИРУРГИЧЕСКОЕ"), QStringLiteral("ЛУЧЕВОЕ"), QStringLiteral("ЛЕКАРСТВЕННОЕ"),
                            QStringLiteral("КОМБИНИРОВАННОЕ"), QStringLiteral("КОМПЛЕКСНОЕ")});
    end->addRow(QStringLiteral("Дата окончания"), dedtDateXEBOkon);
    end->addRow(QStringLiteral("Характер лечения"), cbbLechHar);
    end->addRow(QStringLiteral("Место лечения"), cbbLechMesto);
    end->addRow(QStringLiteral("Методы лечения"), cbbLechMetod);
    page->addWidget(endGroup);
    auto* adviceGroup = captionedGroup(this, QStringLiteral("Рекомендации по дальнейшему ведению"));
    auto* advice = new QVBoxLayout(adviceGroup);
    // The recommendations group is added with stretch 1, so it takes the page's spare height while
    // the end group keeps its own.
    mRekomend = namedMemo(adviceGroup, "mRekomend");
    advice->addWidget(mRekomend);
    page->addWidget(adviceGroup, 1);
    applyPageState(true);
}

void ResultPage::load(const Recs& r)
{
    SetDateOrClear(dedtDateXEBOkon, r.dateXEBOkon());
    // Each code is shifted down by one because list positions start at 0; for example, lechMetod 5
    // selects КОМПЛЕКСНОЕ.
    selectPosition(cbbLechHar, r.lechHar() - 1);
    selectPosition(cbbLechMesto, r.lechMesto() - 1);
    selectPosition(cbbLechMetod, r.lechMetod() - 1);
    mRekomend->setText(r.rekomend());
}

} // namespace kantira::ui
