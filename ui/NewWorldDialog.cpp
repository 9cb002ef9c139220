/*
 * Turns the texts of a form into the settings of a new world and shows, while the user types, why
 * a text can't be used. CheckWorldSettings does the judging without touching a widget: texts go
 * in, and settings, one reason per field and a note come out. The dialog runs it on every text
 * change, puts each reason under its field and enables OK only when no reason is left. It keeps no
 * parsed values: Settings reads the texts again when asked. One index, the order of TWorldField,
 * ties together the texts, reasons, edits and labels.
 */
#include "NewWorldDialog.h"

#include "Flitters.h"
#include "RunConfig.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <limits>
#include <type_traits>

namespace {

// A whole number in digits only, from low to high; none otherwise.
std::optional<std::uint64_t> Whole(const QString& text, std::uint64_t low, std::uint64_t high)
{
    // The digit test comes before the conversion so that signs, inner blanks and digits of other
    // scripts are refused: " 42 " gives 42, "+42" and "4 2" give none.
    const QString t = text.trimmed();
    if (t.isEmpty()
        || !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Digits alone can still be too many for 64 bits; ok is then false, and the value must not be
    // compared with the range.
    bool ok = false;
    const qulonglong value = t.toULongLong(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// A number in digits with at most one decimal point, from low to high; none otherwise. Read
// as the runner reads its reals, so the same text gives the same value.
std::optional<double> Real(const QString& text, double low, double high)
{
    const QByteArray t = text.trimmed().toLatin1();
    // from_chars alone would also take "-1", "1e-3" and "inf", so only digits and one point may
    // reach it. ".5" and "5." pass; an empty text or a lone "." has no digit and is refused.
    if (std::count(t.begin(), t.end(), '.') > 1
        || std::none_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })
        || !std::all_of(
            t.begin(), t.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); }))
        return std::nullopt;
    double value = 0;
    const char* end = t.constData() + t.size();
    const auto [ptr, ec] = std::from_chars(t.constData(), end, value);
    if (ec != std::errc {} || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// The shortest digits that still give the same double, so 0.1 shows as 0.1 without a tail of
// rounding digits.
QString RealText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Worded without a capital or a full stop, because the seed's reason puts "empty, or " in front of
// it.
QString Range(std::uint64_t low, std::uint64_t high)
{
    return QStringLiteral("a whole number from %1 to %2").arg(low).arg(high);
}

// Name becomes the edit's object name and, with "Why" added, that of its reason label. The & in
// Label marks the shortcut letter.
struct TFieldInfo {
    const char* Name;
    const char* Label;
};

// Must stay in the order of TWorldField: the constructor goes by position, while the check looks
// texts up by enumerator. The shortcut letters W, H, F, O, M, L, P, A and S are all different, so
// each leads straight to one field.
const TFieldInfo FieldInfo[WorldFieldCount] = {
    { "edtWorldWidth", "&Width (cells)" },
    { "edtWorldHeight", "&Height (cells)" },
    { "edtWorldFlitters", "&Flitters" },
    { "edtWorldFood", "F&ood items" },
    { "edtWorldMutation", "&Mutation (0 to 1)" },
    { "edtWorldHealthLoss", "Health &loss per step" },
    { "edtWorldOffspringHealth", "Offs&pring health" },
    { "edtWorldFoodAmount", "Food &amount" },
    { "edtWorldSeed", "&Seed (optional)" },
};

} // namespace

// An empty reason means the field was accepted. Note is left out on purpose of this test, so a
// world with a note can still be made.
bool TWorldCheck::Ok() const
{
    return std::all_of(Why.begin(), Why.end(), [](const QString& why) { return why.isEmpty(); });
}

// Every field is checked even after one fails, so all reasons show at once. A refused field leaves
// its setting as a fresh TWorldSettings has it, so Settings is what the user typed only when Ok()
// holds.
TWorldCheck CheckWorldSettings(const std::array<QString, WorldFieldCount>& texts)
{
    TWorldCheck check;
    TWorldSettings& s = check.Settings;
    // Each field's number, from low to high, into its setting; else the field says why.
    const auto take = [&](TWorldField field, auto& into, std::uint64_t low, std::uint64_t high) {
        // The range is tested in 64 bits before the cast to the setting's own type, so high must
        // fit that type or the cast would change the number.
        const auto v = Whole(texts[std::size_t(field)], low, high);
        if (v)
            into = static_cast<std::remove_reference_t<decltype(into)>>(*v);
        else
            check.Why[std::size_t(field)] = Range(low, high);
        return v.has_value();
    };
    const bool width = take(TWorldField::Width, s.Width, 1, Engine::MaxSide);
    const bool height = take(TWorldField::Height, s.Height, 1, Engine::MaxSide);
    const bool flitters = take(TWorldField::Flitters, s.Flitters, 1, Engine::MaxCount);
    const bool food = take(TWorldField::Food, s.Food, 1, Engine::MaxCount);
    // The bounds turn unsigned here, so a range must not start below 0: a Low of -1 would become a
    // huge number and refuse every text.
    const auto knob = [&](TWorldField field, std::int32_t& into, Flitters::TRange range) {
        take(field, into, std::uint64_t(range.Low), std::uint64_t(range.High));
    };
    knob(TWorldField::HealthLoss, s.HealthLoss, Flitters::HealthLossRange);
    knob(TWorldField::OffspringHealth, s.OffspringHealth, Flitters::OffspringHealthRange);
    knob(TWorldField::FoodAmount, s.FoodAmount, Flitters::FoodAmountRange);

    const auto& mutation = Flitters::MutationRange;
    if (const auto v = Real(texts[std::size_t(TWorldField::Mutation)], mutation.Low, mutation.High))
        s.Mutation = *v == 0 ? 0.0 : *v; // no negative zero
    else
        check.Why[std::size_t(TWorldField::Mutation)]
            = QStringLiteral("a number from %1 to %2")
                  .arg(RealText(mutation.Low), RealText(mutation.High));

    // A blank seed is no error and leaves the setting untouched, while "0" is a seed like any
    // other.
    const QString& seed = texts[std::size_t(TWorldField::Seed)];
    if (!seed.trimmed().isEmpty()) {
        const auto v = Whole(seed, 0, std::numeric_limits<std::uint32_t>::max());
        if (v)
            s.Seed = std::uint32_t(*v);
        else
            check.Why[std::size_t(TWorldField::Seed)] = QStringLiteral("empty, or ")
                + Range(0, std::numeric_limits<std::uint32_t>::max());
    }

    // Every slot on a cell of its own and one free, as the set-up needs.
    const std::int64_t needed = Flitters::MinFieldCells(s.Flitters, s.Food);
    // Compared only when all four numbers were read, since a refused one would bring in its
    // default. Width is widened first so that the product is formed in 64 bits. With 101 cells
    // needed, 10 x 10 makes 100 and is refused, while 101 x 1 is enough.
    if (width && height && flitters && food && std::int64_t { s.Width } * s.Height < needed) {
        const QString why = QStringLiteral("a garden of %1 x %2 cells is too small: %3 flitters "
                                           "and %4 food items need at least %5 cells")
                                .arg(s.Width)
                                .arg(s.Height)
                                .arg(s.Flitters)
                                .arg(s.Food)
                                .arg(needed);
        // Both sides get the reason, as enlarging either one can cure it. No earlier reason is
        // lost, because both were read without error.
        check.Why[std::size_t(TWorldField::Width)] = why;
        check.Why[std::size_t(TWorldField::Height)] = why;
    }
    if (width && height && flitters && food)
        check.Note = QString::fromStdString(
            Flitters::CrowdedGardenNote(s.Width, s.Height, s.Flitters, s.Food));
    return check;
}

TNewWorldDialog::TNewWorldDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewWorldDialog"));
    setWindowTitle(QStringLiteral("New World"));
    auto* form = new QFormLayout;
    for (std::size_t i = 0; i < WorldFieldCount; ++i) {
        Fields[i] = new QLineEdit(this);
        Fields[i]->setObjectName(QLatin1String(FieldInfo[i].Name));
        Whys[i] = new QLabel(this);
        Whys[i]->setObjectName(QLatin1String(FieldInfo[i].Name) + QStringLiteral("Why"));
        Whys[i]->setWordWrap(true);
        Whys[i]->setStyleSheet(QStringLiteral("color: #b00000"));
        Whys[i]->hide();
        auto* label = new QLabel(QLatin1String(FieldInfo[i].Label), this);
        // The buddy makes the label's shortcut letter move the focus to the edit.
        label->setBuddy(Fields[i]);
        form->addRow(label, Fields[i]);
        form->addRow(QString(), Whys[i]);
        connect(Fields[i], &QLineEdit::textChanged, this, &TNewWorldDialog::Check);
    }
    NoteLabel = new QLabel(this);
    NoteLabel->setObjectName(QStringLiteral("CrowdedNote"));
    NoteLabel->setWordWrap(true);
    NoteLabel->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so that Check can disable it; a disabled button can't be clicked, so OK accepts only
    // texts that passed.
    Ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(NoteLabel);
    layout->addWidget(buttons);
    // Comes last because filling the edits sets off Check, which needs the edits, reason labels,
    // note and button in place.
    SetSettings(TWorldSettings {});
}

// Each text that changes runs Check on a mix of old and new values. The call at the end judges the
// complete set, and also covers the case where no text changed.
void TNewWorldDialog::SetSettings(const TWorldSettings& s)
{
    Field(TWorldField::Width)->setText(QString::number(s.Width));
    Field(TWorldField::Height)->setText(QString::number(s.Height));
    Field(TWorldField::Flitters)->setText(QString::number(s.Flitters));
    Field(TWorldField::Food)->setText(QString::number(s.Food));
    Field(TWorldField::Mutation)->setText(RealText(s.Mutation));
    Field(TWorldField::HealthLoss)->setText(QString::number(s.HealthLoss));
    Field(TWorldField::OffspringHealth)->setText(QString::number(s.OffspringHealth));
    Field(TWorldField::FoodAmount)->setText(QString::number(s.FoodAmount));
    // Tests whether a seed is present, not its value, so seed 0 shows as "0" and a missing one as
    // an empty field.
    Field(TWorldField::Seed)->setText(s.Seed ? QString::number(*s.Seed) : QString());
    Check();
}

// Drops the reasons, so a refused text silently yields that setting's default; call it once the
// dialog has been accepted.
TWorldSettings TNewWorldDialog::Settings() const
{
    std::array<QString, WorldFieldCount> texts;
    for (std::size_t i = 0; i < WorldFieldCount; ++i)
        texts[i] = Fields[i]->text();
    return CheckWorldSettings(texts).Settings;
}

// Judges the whole form at each change, because one field can settle another's reason: a greater
// height also clears the "too small" text under the width.
void TNewWorldDialog::Check()
{
    std::array<QString, WorldFieldCount> texts;
    for (std::size_t i = 0; i < WorldFieldCount; ++i) {
        if (!Fields[i])
            return; // still being built
        texts[i] = Fields[i]->text();
    }
    const TWorldCheck check = CheckWorldSettings(texts);
    for (std::size_t i = 0; i < WorldFieldCount; ++i) {
        Whys[i]->setText(check.Why[i]);
        Whys[i]->setVisible(!check.Why[i].isEmpty());
    }
    if (NoteLabel) {
        NoteLabel->setText(check.Note);
        NoteLabel->setVisible(!check.Note.isEmpty());
    }
    if (Ok)
        Ok->setEnabled(check.Ok());
}
