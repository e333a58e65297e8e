/*
 * Builds the about page's fixed content once in the constructor and stacks it vertically: a boxed
 * logo area, the title label, the maker and developer blocks, and a bottom line. Only the title
 * label is kept as a member, so setTitle can change it later. Every other label is owned by the
 * page through its parent.
 */
#include "client/ui/main/about_page.h"

#include "client/ui/main/page_widgets.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kantira::ui {

AboutPage::AboutPage(const QString& title, QWidget* parent) : ShellPage("tsAbout", parent)
{
    // The maker's details belong to the deployment; neutral placeholders here.
    auto* about = new QVBoxLayout(this);
    // The wider side margins indent all the text blocks.
    about->setContentsMargins(40, 30, 40, 20);
    auto* imgVelmar = new QLabel(this);
    imgVelmar->setObjectName(QStringLiteral("imgVelmar"));
    // A fixed-size box with centred caption reserves the logo's area so the layout does not shift.
    imgVelmar->setFixedSize(200, 80);
    imgVelmar->setFrameShape(QFrame::Box);
    imgVelmar->setAlignment(Qt::AlignCenter);
    imgVelmar->setText(QStringLiteral("Логотип"));
    lblPO = new QLabel(title, this);
    lblPO->setObjectName(QStringLiteral("lblPO"));
    // The title uses Tahoma at 27 against 16 for the detail labels below it.
    lblPO->setFont(pixelFont(QStringLiteral("Tahoma"), 27));
    auto* maker = new QLabel(QStringLiteral("Изготовитель: наименование организации\n"
                                            "Почтовый адрес: индекс, город, улица, дом\n"
                                            "Телефон: +7 (000) 000-00-00\n"
                                            "E-mail: info@example.org"),
                             this);
    maker->setObjectName(QStringLiteral("lblMaker"));
    auto* developer = new QLabel(QStringLiteral("Разработчик: имя разработчика\n"
                                                "E-mail: developer@example.org"),
                                 this);
    developer->setObjectName(QStringLiteral("lblDeveloper"));
    auto* placeYear = new QLabel(QStringLiteral("Город, 2018"), this);
    placeYear->setObjectName(QStringLiteral("lblPlaceYear"));
    placeYear->setAlignment(Qt::AlignCenter);
    // All three detail labels share one font size.
    for (QLabel* l : {maker, developer, placeYear})
        l->setFont(pixelFont(QStringLiteral("Tahoma"), 16));
    about->addWidget(imgVelmar);
    about->addWidget(lblPO);
    about->addSpacing(20);
    about->addWidget(maker);
    about->addSpacing(20);
    about->addWidget(developer);
    // The stretch pushes the last label to the bottom of the page, whatever the page height.
    about->addStretch(1);
    about->addWidget(placeYear);
}

// lblPO is created in the constructor, so this may be called at any time after construction.
void AboutPage::setTitle(const QString& title)
{
    lblPO->setText(title);
}

} // namespace kantira::ui
