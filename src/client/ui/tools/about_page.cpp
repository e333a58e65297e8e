/*
 * Builds the about page: a framed placeholder for the logo, the program title, the maker's details
 * taken from SiteDetails, a fixed developer block and a centred place-and-year line, stacked in
 * one vertical layout. Only the title can change after construction, through setTitle, which is
 * why its label is kept as a member.
 */
#include "client/ui/tools/about_page.h"

#include "client/ui/shell_contract/page_widgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kantira::ui {

AboutPage::AboutPage(const QString& title, const SiteDetails& site, QWidget* parent) : ShellPage("tsAbout", parent)
{
    auto* about = new QVBoxLayout(this);
    about->setContentsMargins(40, 30, 40, 20);
    auto* imgVelmar = new QLabel(this);
    imgVelmar->setObjectName(QStringLiteral("imgVelmar"));
    imgVelmar->setFixedSize(200, 80);
    imgVelmar->setFrameShape(QFrame::Box);
    imgVelmar->setAlignment(Qt::AlignCenter);
    imgVelmar->setText(QStringLiteral("Логотип"));
    lblPO = new QLabel(title, this);
    lblPO->setObjectName(QStringLiteral("lblPO"));
    lblPO->setFont(pixelFont(QStringLiteral("Tahoma"), 27));
    // An empty SiteDetails field is replaced by a neutral placeholder, so no caption is left bare;
    // e.g. an empty phone shows the placeholder number.
    const auto orNeutral = [](const QString& set, const char16_t* neutral) {
        return set.isEmpty() ? QString::fromUtf16(neutral) : set;
    };
    auto* maker = new QLabel(QStringLiteral("Изготовитель: ") + orNeutral(site.maker, u"наименование организации")
                                 + QStringLiteral("\nПочтовый адрес: ")
                                 + orNeutral(site.address, u"индекс, город, улица, дом") + QStringLiteral("\nТелефон: ")
                                 + orNeutral(site.phone, u"+7 (000) 000-00-00") + QStringLiteral("\nE-mail: ")
                                 + orNeutral(site.email, u"info@example.org"),
                             this);
    // Lets the user select and copy the maker's details with the mouse.
    maker->setTextInteractionFlags(Qt::TextSelectableByMouse);
    maker->setObjectName(QStringLiteral("lblMaker"));
    auto* developer = new QLabel(QStringLiteral("Разработчик: имя разработчика\n"
                                                "E-mail: developer@example.org"),
                                 this);
    developer->setObjectName(QStringLiteral("lblDeveloper"));
    auto* placeYear = new QLabel(QStringLiteral("Город, 2018"), this);
    placeYear->setObjectName(QStringLiteral("lblPlaceYear"));
    placeYear->setAlignment(Qt::AlignCenter);
    // The three text blocks share one 16-pixel size, smaller than the 27-pixel title above them.
    for (QLabel* l : {maker, developer, placeYear})
        l->setFont(pixelFont(QStringLiteral("Tahoma"), 16));
    about->addWidget(imgVelmar);
    about->addWidget(lblPO);
    about->addSpacing(20);
    about->addWidget(maker);
    about->addSpacing(20);
    about->addWidget(developer);
    // The stretch takes the spare height, which keeps the place-and-year line at the bottom of the
    // page at any window height.
    about->addStretch(1);
    about->addWidget(placeYear);
}

void AboutPage::setTitle(const QString& title)
{
    // Only the title label changes; the maker's details stay as they were built from the
    // SiteDetails given to the constructor.
    lblPO->setText(title);
}

} // namespace kantira::ui
