/*
 * Serves both drug lists of a case, prescriptions or issues, with one page whose kind sets the
 * object names, the date edits, the table columns and the required controls. The button row sends
 * actions to DrugCommand, which saves a new or changed record, deletes one, reloads the selected
 * one or clears the edit panel. The table's current row drives the panel: each row change loads
 * that row's record, unless m_restoringRow is set while the code reselects a row after a save.
 * m_loadedId names the record the panel came from, and a change save writes that record. Saves,
 * deletes and loads do nothing without an open case from m_openCase.
 */
#include "client/ui/case/drug_page.h"

#include "client/model/case_lookups.h"
#include "client/input/text_trim.h"
#include "client/ui/common/animation.h"
#include "client/ui/common/combo_box.h"
#include "client/ui/common/control_checks.h"
#include "client/ui/common/date_edit.h"
#include "client/ui/common/frame_colours.h"
#include "client/ui/common/framed_control.h"
#include "client/ui/common/grouped_button.h"
#include "client/ui/common/memo.h"
#include "client/ui/common/msg_type.h"
#include "client/ui/shell_contract/editor_controls.h"
#include "client/ui/list/list_item_delegate.h"
#include "client/ui/list/list_table_model.h"
#include "client/ui/shell_contract/main_window_services.h"
#include "client/ui/shell_contract/page_widgets.h"

#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>


namespace kantira::ui {

namespace {

// Light blue marks the required controls of the prescription page; the two reds mark cancelled
// prescriptions, the darker one on the selected row.
const QColor kRequiredColour(160, 210, 255);
const QColor kCancelledSelected(200, 50, 50);
const QColor kCancelled(250, 100, 100);

std::vector<ListColumnInfo> columnsOf(DrugListKind kind)
{
    using K = ListColumnKind;
    if (kind == DrugListKind::Prescriptions)
        return {{QStringLiteral("№"), K::Integer, true},           {QStringLiteral("Дата назначения"), K::Date, true},
                {QStringLiteral("Дата отмены"), K::Date, true},      {QStringLiteral("Препарат"), K::Text, false},
                {QStringLiteral("Дозировка"), K::Text, false},       {QStringLiteral("Количество"), K::Integer, true}};
    return {{QStringLiteral("№"), K::Integer, true},     {QStringLiteral("Дата выписки"), K::Date, true},
            {QStringLiteral("Препарат"), K::Text, false}, {QStringLiteral("Дозировка"), K::Text, false},
            {QStringLiteral("Количество"), K::Integer, true}};
}

// Builds the kind-specific part of object names: name(Prescriptions, "LSDoz") gives
// "LSNaznachLSDoz", so the dose list becomes cbbLSNaznachLSDoz, and an issue page gives
// cbbLSVipisLSDoz.
QByteArray name(DrugListKind kind, const char* suffix)
{
    return QByteArray(kind == DrugListKind::Prescriptions ? "LSNaznach" : "LSVipis") + suffix;
}

} // namespace

DrugPage::DrugPage(DrugStore* store, ModalMessages* messages, std::function<std::optional<qint64>()> openCase,
                   DrugListKind kind, QWidget* parent)
    : ShellPage(kind == DrugListKind::Prescriptions ? "tsDataNazn" : "tsDataVipis", parent)
    , m_store(store)
    , m_messages(messages)
    , m_openCase(std::move(openCase))
    , m_kind(kind)
{
    auto* page = new QVBoxLayout(this);

    frButtons = new QFrame(this);
    frButtons->setObjectName(QString::fromLatin1("fr" + name(kind, "")));
    auto* buttons = new QHBoxLayout(frButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    const std::tuple<QPushButton**, const char*, const char16_t*, DrugAction> buttonRows[] = {
        {&btnClear, "btnClear", u"Очистить", DrugAction::ClearRecord},
        {&btnAdd, "btnAdd", u"Добавить", DrugAction::SaveNew},
        {&btnEdit, "btnEdit", u"Изменить", DrugAction::SaveChanges},
        {&btnDel, "btnDel", u"Удалить", DrugAction::Delete}};
    for (const auto& [button, objectName, caption, action] : buttonRows) {
        *button = new QPushButton(QString::fromUtf16(caption), frButtons);
        (*button)->setObjectName(QLatin1String(objectName));
        (*button)->setProperty("command", int(action));
        buttons->addWidget(*button);
        connect(*button, &QPushButton::clicked, this, [this, a = action] { DrugCommand(a); });
    }
    btnClear->setToolTip(QStringLiteral("Очистить поля"));
    buttons->addStretch(1);
    page->addWidget(frButtons);

    pnlEdit = addFollowingPanel(this, QString::fromLatin1("pnl" + name(kind, "")));
    auto* panel = new QHBoxLayout(pnlEdit);
    auto* group = captionedGroup(pnlEdit, QStringLiteral("Сведения о НС и ПВ"));
    auto* form = new QFormLayout(group);
    if (listsPrescriptions()) {
        // The issue page creates no cancel-date edit and uses dedtDateNazn for its issue date, so
        // each use of dedtDateOkon below sits behind the kind check or a test of the pointer.
        dedtDateNazn = namedDateEdit(group, "dedtLSNaznachDateNazn");
        dedtDateOkon = namedDateEdit(group, "dedtLSNaznachDateOkon");
        form->addRow(QStringLiteral("Дата назначения"), dedtDateNazn);
        form->addRow(QStringLiteral("Дата отмены"), dedtDateOkon);
    } else {
        dedtDateNazn = namedDateEdit(group, "dedtLSVipisDate");
        form->addRow(QStringLiteral("Дата выписки"), dedtDateNazn);
    }
    cbbLS = namedList(group, ("cbb" + name(kind, "LS")).constData(), true);
    cbbLSDoz = namedList(group, ("cbb" + name(kind, "LSDoz")).constData());
    setControlTag(cbbLS, -1);
    setControlTag(cbbLSDoz, -1);
    form->addRow(QStringLiteral("Препарат"), cbbLS);
    form->addRow(QStringLiteral("Дозировка"), cbbLSDoz);
    auto* countRow = new QHBoxLayout;
    // Five grouped buttons labelled 1 to 5 pick the count, for example btnLSNaznachLSKol3 for
    // three; a fresh panel starts at one.
    for (int n = 1; n <= 5; ++n) {
        m_count[n - 1] = namedGroupedButton(group, QString::number(n),
                                            ("btn" + name(kind, "LSKol") + QByteArray::number(n)).constData(), 1);
        countRow->addWidget(m_count[n - 1]);
    }
    m_count[0]->setChecked(true);
    form->addRow(QStringLiteral("Количество"), countRow);
    panel->addWidget(group, 1);
    auto* commentGroup = captionedGroup(pnlEdit, QStringLiteral("Комментарий"));
    auto* comment = new QVBoxLayout(commentGroup);
    mComm = namedMemo(commentGroup, ("m" + name(kind, "Comm")).constData(), true);
    comment->addWidget(mComm);
    panel->addWidget(commentGroup, 1);
    page->addWidget(pnlEdit);

    dgLS = new QTableView(this);
    dgLS->setObjectName(QString::fromLatin1("dg" + name(kind, "")));
    dgLS->setSelectionBehavior(QAbstractItemView::SelectRows);
    dgLS->setSelectionMode(QAbstractItemView::SingleSelection);
    dgLS->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgLS->setWordWrap(false);
    dgLS->verticalHeader()->hide();
    dgLS->setItemDelegate(new ListItemDelegate(dgLS));
    m_model = new ListTableModel(dgLS);
    m_model->setColumnLayout(columnsOf(kind));
    if (listsPrescriptions()) {
        // A cancelled prescription stands out in red.
        m_model->setRowColourRule([](const TableResult& t, int row, bool selected) -> std::optional<QColor> {
            // This reads the table row's third column, which is the cancel date in this layout:
            // empty text keeps the default colour, and any text paints the row red.
            if (t.text(row, 2).empty())
                return std::nullopt;
            return selected ? kCancelledSelected : kCancelled;
        });
    }
    // setModel replaces the selection model, so the row-change connection below is made only after
    // it.
    dgLS->setModel(m_model);
    page->addWidget(dgLS, 1);
    // Any change of the selected row, by key, mouse or a reload, shows that
    // row's record: the panel never shows another row's values, which
    // "Изменить" would write over the selected one.
    connect(dgLS->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                m_model->setSelectedRow(current.row());
                // Records that the current press already changed the row and loaded it, so the
                // click handler below does not load it a second time.
                m_pressChangedRow = true;
                // While the code reselects a row itself, the panel keeps what was saved or typed
                // instead of being reloaded.
                if (!m_restoringRow)
                    DrugCommand(DrugAction::LoadRecord);
            });
    // A click on the row already selected shows its record again (what was
    // typed over it is dropped).
    dgLS->viewport()->installEventFilter(this);
    // A press on the viewport resets m_pressChangedRow. When the click then lands on the row that
    // was already current, no row change set the flag, so the record is loaded here.
    connect(dgLS, &QAbstractItemView::clicked, this, [this] {
        if (!m_restoringRow && !m_pressChangedRow)
            DrugCommand(DrugAction::LoadRecord);
    });

    // The required controls of the prescription page stand out in blue,
    // also while they have the focus.
    if (listsPrescriptions()) {
        for (QWidget* c : requiredControls()) {
            if (auto* framed = dynamic_cast<FramedControl*>(c)) {
                framed->setBackground(kRequiredColour);
                framed->setFocusColour(kRequiredColour);
            }
        }
    }
    connect(cbbLS, &QComboBox::currentIndexChanged, this, [this] { lookupDrug(); });
    connect(cbbLSDoz, &QComboBox::currentIndexChanged, this, [this] { lookupDose(); });
    applyPageState(true);
}

QList<QWidget*> DrugPage::requiredControls() const
{
    if (listsPrescriptions())
        return {dedtDateNazn, cbbLS, cbbLSDoz};
    return {dedtDateNazn, cbbLS, cbbLSDoz, mComm};
}

QList<QWidget*> DrugPage::optionalControls() const
{
    if (listsPrescriptions())
        return {mComm, dedtDateOkon};
    return {};
}

void DrugPage::setDrugNames(const QStringList& names)
{
    setListItems(cbbLS, names);
    setControlTag(cbbLS, -1);
}

void DrugPage::applyPageState(bool enabled)
{
    // The page is enabled again after the base call, whatever that call did to it, so the table
    // stays browsable; the edit panel and the button row follow the state.
    ShellPage::applyPageState(enabled);
    // The list is browsed on a read-only page too.
    setEnabled(true);
    pnlEdit->setEnabled(enabled);
    frButtons->setVisible(enabled);
}

ModalAnswer DrugPage::ask(MessageKind kind, const QString& title, const QString& text)
{
    return askThrough(m_messages, kind, title, text);
}

void DrugPage::resetFrames()
{
    SetFrameColourAll(requiredControls() + optionalControls(), kNeutralFrameColour);
}

void DrugPage::LoadDrugList(qint64 caseId)
{
    // Without a store, or when the store returns nothing, the table is emptied rather than keeping
    // the previous case's rows.
    std::optional<TableResult> t = m_store ? m_store->LoadDrugList(m_kind, caseId) : std::nullopt;
    m_model->setTable(t ? std::move(*t) : TableResult());
    dgLS->resizeColumnsToContents();
    updateButtons();
}

void DrugPage::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        dgLS->setCurrentIndex({});
        return;
    }
    dgLS->setCurrentIndex(m_model->index(row, 0));
    dgLS->selectRow(row);
}

void DrugPage::selectRowAndLoad(int row)
{
    // Example: reselecting row 2 while row 2 is current fires no row change, so the record is
    // loaded directly; a move from row 2 to row 1 is loaded by the signal handler.
    const QModelIndex before = dgLS->currentIndex();
    selectRow(row);
    // A change of the current row has loaded it already.
    if (dgLS->currentIndex() == before)
        LoadDrugRecord();
}

void DrugPage::selectLastRow()
{
    // On an empty list this passes -1, which leaves no current row, and the load then clears the
    // panel.
    selectRowAndLoad(m_model->rowCount() - 1);
}

bool DrugPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dgLS->viewport() && event->type() == QEvent::MouseButtonPress)
        m_pressChangedRow = false;
    return ShellPage::eventFilter(watched, event);
}

void DrugPage::updateButtons()
{
    const bool hasRows = m_model->rowCount() > 0;
    btnEdit->setEnabled(hasRows);
    btnDel->setEnabled(hasRows);
}

std::optional<qint64> DrugPage::selectedRecordId() const
{
    const QModelIndex current = dgLS->currentIndex();
    if (!current.isValid() || current.row() >= m_model->rowCount())
        return std::nullopt;
    // The record ID is the first column of the table row behind the view row: text "17" gives 17,
    // while empty, non-numeric or non-positive text gives no ID.
    const std::string_view s = m_model->table().text(m_model->tableRow(current.row()), 0);
    bool ok = false;
    const qint64 id = QString::fromUtf8(s.data(), qsizetype(s.size())).toLongLong(&ok);
    return ok && id > 0 ? std::optional(id) : std::nullopt;
}

void DrugPage::DrugCommand(DrugAction action)
{
    switch (action) {
    case DrugAction::SaveNew:
        SaveDrugRecord(true);
        break;
    case DrugAction::SaveChanges:
        SaveDrugRecord(false);
        break;
    case DrugAction::Delete:
        DeleteDrugRecord();
        break;
    case DrugAction::LoadRecord:
        LoadDrugRecord();
        break;
    case DrugAction::ClearRecord:
        ClearDrugRecord();
        break;
    }
}

int DrugPage::checkedCount() const
{
    for (int n = 1; n <= 5; ++n) {
        if (countButton(n)->isChecked())
            return n;
    }
    return 0;
}

void DrugPage::fillRecord(RecsLS& r) const
{
    if (listsPrescriptions()) {
        r.setDateNazn(dedtDateNazn->value());
        r.setDateOkon(dedtDateOkon->value());
    } else {
        r.setDateVipis(dedtDateNazn->value());
    }
    // A count of 0 leaves the record's count as it was, whether the record is new or read back for
    // a change.
    if (const int n = checkedCount())
        r.setCount(n);
    r.setDoz(cbbLSDoz->currentText());
    r.setComment(input::TrimLowCodes(mComm->toPlainText()));
}

void DrugPage::SaveDrugRecord(bool isNew)
{
    const std::optional<qint64> caseId = m_openCase();
    if (!caseId || !m_store)
        return;
    const bool hasRows = m_model->rowCount() > 0;
    updateButtons();
    // Validation runs before anything is written; when it fails, it has already framed the bad
    // controls and told the user.
    if (!ValidateDrugRecord())
        return;
    // "Изменить" with an empty list has no record to change, so the panel is emptied instead.
    if (!hasRows && !isNew) {
        ClearDrugRecord();
        return;
    }
    const qint64 drugId = controlTag(cbbLS);
    // The row is remembered so the selection can be restored when a save fails or when the saved
    // row is missing after the reload.
    const int remembered = dgLS->currentIndex().row();
    qint64 savedId = 0;
    if (isNew) {
        RecsLS r;
        fillRecord(r);
        const RegisterResult<qint64> added = m_store->addRecord(*caseId, drugId, r);
        savedId = added.valueOr(0);
        if (!added) {
            ask(MessageKind::Error, QStringLiteral("Ошибка!"),
                         withCause(QStringLiteral("Ошибка при добавлении записи"), added.error()));
            // The list is reloaded and the remembered row is reselected without a load, so what
            // the user typed stays in the panel for another try.
            reloadKeepingPanel(*caseId, remembered);
            return;
        }
    } else {
        // The record the panel was loaded from, by its ID.
        RegisterResult<RecsLS> r = m_loadedId ? m_store->readRecord(*m_loadedId) : failureOf(RegisterError::Reason::NotSent);
        // With no loaded record the result is a NotSent failure, which appears as the change error
        // below; otherwise the stored record takes the panel's values and is written back.
        const RegisterResult<void> saved = [&]() -> RegisterResult<void> {
            if (!r)
                return Unexpected{r.error()};
            fillRecord(*r);
            // An unresolved drug, tag -1, keeps the record's existing drug.
            if (drugId > 0)
                r->setDest(drugId);
            savedId = r->id();
            return m_store->updateRecord(*r);
        }();
        if (!saved) {
            ask(MessageKind::Error, QStringLiteral("Ошибка!"),
                         withCause(QStringLiteral("Ошибка при изменении записи"), saved.error()));
            reloadKeepingPanel(*caseId, remembered);
            return;
        }
    }
    LoadDrugList(*caseId);
    // An addition selects the new row, an edit keeps the edited one; the
    // panel already shows what was saved.
    const QByteArray idText = QByteArray::number(savedId);
    // The saved record is found by its ID text in the first column: savedId 42 searches for "42".
    const int row = m_model->findViewRow(0, std::string_view(idText.constData(), std::size_t(idText.size())));
    // If the ID is not in the reloaded list, the remembered row is reselected and loaded, so the
    // panel shows what the list holds.
    if (row < 0) {
        selectRowAndLoad(remembered);
        return;
    }
    // Selecting under m_restoringRow keeps the panel, which already shows the saved values, from
    // being reloaded. m_loadedId then points at the saved record, so the next change writes it.
    m_restoringRow = true;
    selectRow(row);
    m_restoringRow = false;
    m_loadedId = savedId;
}

void DrugPage::reloadKeepingPanel(qint64 caseId, int row)
{
    LoadDrugList(caseId);
    m_restoringRow = true;
    selectRow(row);
    m_restoringRow = false;
}

void DrugPage::LoadDrugRecord()
{
    if (!m_openCase())
        return;
    updateButtons();
    resetFrames();
    const std::optional<qint64> id = selectedRecordId();
    // No selection, no store or a failed read each clear the panel and forget the loaded ID, so a
    // later change save ends in the error message rather than writing a record.
    const RegisterResult<RecsLS> r = m_store && id ? m_store->readRecord(*id) : failureOf(RegisterError::Reason::NotSent);
    if (!r) {
        ClearDrugRecord();
        m_loadedId.reset();
        return;
    }
    showRecord(*r);
    m_loadedId = r->id();
}

void DrugPage::showRecord(const RecsLS& r)
{
    if (listsPrescriptions()) {
        SetDateOrClear(dedtDateNazn, r.dateNazn());
        SetDateOrClear(dedtDateOkon, r.dateOkon());
    } else {
        SetDateOrClear(dedtDateNazn, r.dateVipis());
    }
    if (r.count() >= 1 && r.count() <= 5)
        countButton(int(r.count()))->setChecked(true);
    mComm->setPlainText(r.comment());
    // The drug name comes from the record's dest ID; when it is not found, the drug and dose lists
    // are left as they were.
    const std::optional<QString> drug = m_store ? m_store->drugName(r.dest()) : std::nullopt;
    if (drug) {
        selectItemText(cbbLS, *drug);
        // Called directly so the dose list belongs to this drug before the dose is selected; the
        // tag is then set from the record, replacing the ID found by name.
        lookupDrug();
        selectItemText(cbbLSDoz, r.doz());
        setControlTag(cbbLS, r.dest());
    }
}

void DrugPage::lookupDrug()
{
    const QString drugName = selectedValue(cbbLS);
    const DrugLookup found = m_store && !drugName.isEmpty() ? m_store->drugByName(drugName) : DrugLookup{};
    setControlTag(cbbLS, found.id);
    setListItems(cbbLSDoz, found.doses);
    setControlTag(cbbLSDoz, -1);
    // A cleared panel is not an error.
    SetFrameColour(cbbLS, drugName.isEmpty() ? kNeutralFrameColour : found.id > 0 ? kValidFrameColour : kInvalidFrameColour);
}

void DrugPage::lookupDose()
{
    const QString dose = selectedValue(cbbLSDoz);
    const qint64 id = m_store && !dose.isEmpty() ? m_store->doseId(dose) : -1;
    setControlTag(cbbLSDoz, id);
    SetFrameColour(cbbLSDoz, dose.isEmpty() ? kNeutralFrameColour : id > 0 ? kValidFrameColour : kInvalidFrameColour);
}

void DrugPage::DeleteDrugRecord()
{
    const std::optional<qint64> caseId = m_openCase();
    if (!caseId || !m_store)
        return;
    if (ask(MessageKind::Button, QStringLiteral("Удаление записи"),
            QStringLiteral("Вы действительно хотите удалить выбранную запись?"))
        != ModalAnswer::Confirmed)
        return;
    const std::optional<qint64> id = selectedRecordId();
    if (!id)
        return;
    const int row = dgLS->currentIndex().row();
    // A failed delete is reported, but the list is still reloaded.
    if (const RegisterResult<void> deleted = m_store->deleteRecord(*caseId, *id); !deleted)
        ask(MessageKind::Error, QStringLiteral("Ошибка!"),
                     withCause(QStringLiteral("Ошибка при удалении записи"), deleted.error()));
    LoadDrugList(*caseId);
    // The same row number is reselected, capped at the new last row: deleting row 2 of 3 leaves
    // rowCount 2 and selects row 1, and deleting the only row gives -1 and an empty panel.
    selectRowAndLoad(std::min(row, m_model->rowCount() - 1));
    dgLS->setFocus(Qt::OtherFocusReason);
}

void DrugPage::ClearDrugRecord()
{
    QList<QWidget*> controls{dedtDateNazn};
    if (dedtDateOkon)
        controls << dedtDateOkon;
    controls << cbbLS << cbbLSDoz << mComm;
    ClearControls(controls);
    setControlTag(cbbLS, -1);
    countButton(1)->setChecked(true);
}

bool DrugPage::ValidateDrugRecord()
{
    m_run.clear();
    const bool allowFuture = false;
    QStringList optionalNames;
    for (QWidget* c : optionalControls())
        optionalNames << c->objectName();
    bool result = true;
    if (listsPrescriptions()) {
        // The prescription date is required: an undated prescription leaves
        // the case without a latest prescription date, which takes the
        // patient off the beneficiary lists.
        result &= CheckControls(m_run, {dedtDateNazn, cbbLS, cbbLSDoz}, allowFuture, optionalNames);
        result &= CheckControls(m_run, {mComm}, allowFuture, optionalNames);
        result &= CheckControls(m_run, {dedtDateOkon}, true, optionalNames);
        const DateValue start = dedtDateNazn->value().wholeDay();
        const DateValue cancelled = dedtDateOkon->value().wholeDay();
        // The order check runs only when both dates have positive day counts: a cancel date of the
        // 5th against a start of the 10th frames the cancel date red and fails the check.
        if (start.days() > 0 && cancelled.days() > 0 && cancelled < start) {
            SetFrameColour(dedtDateOkon, kInvalidFrameColour);
            m_run.recordInvalid(dedtDateOkon->objectName());
            result = false;
        }
    } else {
        result &= CheckControls(m_run, {dedtDateNazn, cbbLS, cbbLSDoz}, allowFuture);
        result &= CheckControls(m_run, {mComm}, allowFuture);
    }
    // The message appears only when a check failed, and focus moves to the first invalid control
    // only when the dialog ends with the Closed answer.
    if (!result
        && ask(MessageKind::Error, QStringLiteral("Внимание"),
               QStringLiteral("Все поля должны быть верно заполнены"))
               == ModalAnswer::Closed) {
        if (QWidget* control = FirstInvalidControl(m_run, this))
            control->setFocus(Qt::OtherFocusReason);
    }
    return result;
}

} // namespace kantira::ui
