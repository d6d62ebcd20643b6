/*
 * Lists the engine's variables in editable rows and, on Analyze, submits the numbers and then an
 * image analysis. The table is built when the panel is shown. While the engine is running, reading
 * is put off until queueEmptied reaches catchUpSlot(), which builds the table or refreshes it.
 * Rows match the engine's records by index. variableChangedSlot() copies engine values into the
 * rows, whereas variableEditedSlot() only marks an edit, which is not submitted before
 * analyseSlot() runs.
 */
#include "widgets/extras/VariablesWindow.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdAnalyseImage.h"
#include "document/commands/PxCmdSetVariable.h"
#include "widgets/extras/VarLineEdit.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <span>

namespace {

enum Column { NameColumn, EditColumn, MarkerColumn, ValueColumn };

constexpr char UnreadMark[] = "?";
constexpr char CurrentMark[] = " ";
constexpr char EditedMark[] = "*";
constexpr char UnacceptableMark[] = "!";

/// The engine's own records, which any command may rewrite or free while it executes.
std::span<const PxVariable> sessionVariables()
{
    const PxSession* session = WkModel::theModel()->rootSession();
    if (!session || !session->variables)
        return {};
    return {session->variables, size_t(session->numVariables)};
}

} // namespace

VariablesWindow::VariablesWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut)
    : WkSubWindow("Variables", tr("Variables"), menuOwner, shortcut, parent)
{}

// Left to the base class, the fields would be deleted when rows_ is already gone.
VariablesWindow::~VariablesWindow()
{
    // A field that loses the focus reports to its row, so the fields go before the rows.
    delete widget();
}

void VariablesWindow::showEvent(QShowEvent*)
{
    qDebug("VariablesWindow::showEvent");
    qDebug("%s", widget() ? "Widget exists" : "No widget");
    if (!widget())
        buildTable();
}

/// True when the variables cannot be read now. The panel then catches up once the queue has drained.
bool VariablesWindow::postponeWhileEngineWorks()
{
    const PelluxThread* engine = PelluxThread::instance();
    if (!engine || !engine->isRunning())
        return false;
    // Asking again while waiting adds no second connection, and the connection ends once it has
    // fired, so a later wait connects anew.
    connect(engine, &PelluxThread::queueEmptied, this, &VariablesWindow::catchUpSlot,
            Qt::ConnectionType(Qt::UniqueConnection | Qt::SingleShotConnection));
    return true;
}

void VariablesWindow::catchUpSlot()
{
    if (widget())
        variableChangedSlot({});
    else
        buildTable();
}

void VariablesWindow::buildTable()
{
    // The engine is asked first, so that its records aren't read while it works. Without variables
    // there is still no widget, and the next show tries again.
    if (postponeWhileEngineWorks() || sessionVariables().empty())
        return;

    auto* table = new QWidget;
    auto* grid = new QGridLayout(table);
    for (const PxVariable& variable : sessionVariables())
        addRow(*grid, QString::fromLatin1(variable.name));
    // Filling the fields emits textChanged(), whose handler uses this button, so it has to exist
    // before variableChangedSlot() runs.
    analyseButton_ = new QPushButton(tr("Analyze"));
    analyseButton_->setEnabled(false);
    grid->addWidget(analyseButton_, int(rows_.size()), EditColumn);

    connect(analyseButton_, &QPushButton::clicked, this, &VariablesWindow::analyseSlot);
    connect(WkModel::theModel(), &WkModel::pxVariableChanged, this, &VariablesWindow::variableChangedSlot);
    variableChangedSlot({});
    setWidget(table);
    table->show(); // The panel has shown its children already.
}

void VariablesWindow::addRow(QGridLayout& grid, const QString& name)
{
    // The index is the grid row, the place in rows_ and the handler's argument at once, so rows
    // may only be appended.
    const int index = int(rows_.size());
    const VariableRow row{name, new VarLineEdit, new QLabel(UnreadMark), new QLabel};
    rows_.push_back(row);
    row.edit->setObjectName(name);
    grid.addWidget(new QLabel(name), index, NameColumn);
    grid.addWidget(row.edit, index, EditColumn);
    grid.addWidget(row.marker, index, MarkerColumn);
    grid.addWidget(row.valueText, index, ValueColumn);
    connect(row.edit, &QLineEdit::textChanged, this, [this, index] { variableEditedSlot(index); });
}

// An empty name stands for all variables. Whatever has been typed into a matching row and not
// submitted is overwritten.
void VariablesWindow::variableChangedSlot(const QString& name)
{
    if (postponeWhileEngineWorks())
        return;
    const std::span<const PxVariable> variables = sessionVariables();
    for (size_t i = 0; i < std::min(variables.size(), rows_.size()); ++i) {
        if (!name.isEmpty() && name != QLatin1String(variables[i].name))
            continue;
        // The default of six significant digits shows a float's 0.100000001 as 0.1.
        rows_[i].edit->setText(QString::number(double(variables[i].value)));
        // Set after the text, because a changed text runs variableEditedSlot(), which puts its own
        // mark here.
        rows_[i].marker->setText(CurrentMark);
        rows_[i].valueText->setText(QString::fromLatin1(variables[i].text));
    }
}

void VariablesWindow::variableEditedSlot(int index)
{
    const VariableRow& row = rows_[index];
    const bool acceptable = row.edit->hasAcceptableInput();
    row.marker->setText(acceptable ? EditedMark : UnacceptableMark);
    if (acceptable)
        analyseButton_->setEnabled(true);
    qDebug() << "Variable" << index << "has changed";
}

void VariablesWindow::submitVariable(int index)
{
    const VariableRow& row = rows_.at(index);
    bool isNumber = false;
    // toFloat() expects a decimal point in every language, as the field's validator does.
    const float fraction = row.edit->text().toFloat(&isNumber);
    if (isNumber)
        PelluxThread::instance()->submit(new PxCmdSetVariable(WkModel::theModel(), row.name, fraction));
}

void VariablesWindow::analyseSlot()
{
    // Where the engine gets no thread for the first number, it is sent none of them, and the table shows
    // again what it keeps.
    const PelluxThread::Action action(tr("Analyze"), [self = QPointer(this)] {
        // The panel may be gone by the time this runs.
        if (!self || !self->analyseButton_)
            return;
        self->analyseButton_->setEnabled(true);
        self->variableChangedSlot({});
    });
    analyseButton_->setEnabled(false);
    // The numbers are submitted ahead of the analysis, and a field that doesn't parse as a number
    // is passed over.
    for (int index = 0; index < int(rows_.size()); ++index)
        submitVariable(index);
    WkModel* model = WkModel::theModel();
    PelluxThread::instance()->submit(new PxCmdAnalyseImage(model, nullptr, model->imageSegmentationStuff()));
}
