// The case editor's result page (tsDataRez, "Результат лечения"): the end
// of treatment as the oncology dispensary recorded it. Shown only: the page
// loads its fields and neither stores nor checks them.
#pragma once

#include "client/ui/shell_contract/shell_page.h"

namespace kantira {
class Recs;
}

namespace kantira::ui {

class ComboBox;
class DateEdit;
class Memo;

class ResultPage : public ShellPage {
    Q_OBJECT
public:
    explicit ResultPage(QWidget* parent = nullptr);

    void load(const Recs& r);

private:
    DateEdit* dedtDateXEBOkon = nullptr;
    // LechHar is the character of treatment, LechMesto its place: each list
    // bears the name of the field it shows (the export reads them alike).
    ComboBox* cbbLechHar = nullptr;
    ComboBox* cbbLechMesto = nullptr;
    ComboBox* cbbLechMetod = nullptr;
    Memo* mRekomend = nullptr;
};

} // namespace kantira::ui
