// Game > New World...: the garden's width and height, the flitter and food counts, the rules'
// knobs (mutation, health loss, offspring health, food amount) and an optional seed, each with
// the runner's ranges. A field that cannot be taken says why beside
// it, and OK stays disabled until every field can. A garden that leaves few cells free gets a
// one-line note (its steps can be slow) while OK stays enabled.
#pragma once

#include "Settings.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

struct TWorldSettings {
    std::int32_t Width = 305;
    std::int32_t Height = 193;
    std::size_t Flitters = 20;
    std::size_t Food = 30;
    double Mutation = Flitters::DefaultMutation;
    std::int32_t HealthLoss = Flitters::DefaultHealthLoss;
    std::int32_t OffspringHealth = Flitters::DefaultOffspringHealth;
    std::int32_t FoodAmount = Flitters::DefaultFoodAmount;
    std::optional<std::uint32_t> Seed; // none: the window's random source goes on
};

enum class TWorldField {
    Width,
    Height,
    Flitters,
    Food,
    Mutation,
    HealthLoss,
    OffspringHealth,
    FoodAmount,
    Seed
};
constexpr std::size_t WorldFieldCount = 9;

struct TWorldCheck {
    TWorldSettings Settings; // of the fields that can be taken
    std::array<QString, WorldFieldCount> Why; // empty for a field that can be taken
    QString Note; // a warning that refuses nothing; empty for none
    bool Ok() const;
};

// Reads the fields' texts, in the order of TWorldField: whole numbers in digits only, the
// mutation in digits with at most one decimal point (white space around them allowed), the
// seed also empty. A garden too small for the counts is
// said on the width and the height; a garden whose counts leave fewer than 1 % of its cells
// free is noted.
TWorldCheck CheckWorldSettings(const std::array<QString, WorldFieldCount>& texts);

class TNewWorldDialog : public QDialog {
    Q_OBJECT

public:
    explicit TNewWorldDialog(QWidget* parent = nullptr);

    // The fields show these settings (an empty seed for none).
    void SetSettings(const TWorldSettings& settings);
    // The settings the fields give; whole only while OK is enabled.
    TWorldSettings Settings() const;

    QLineEdit* Field(TWorldField field) const { return Fields[std::size_t(field)]; }
    QLabel* Why(TWorldField field) const { return Whys[std::size_t(field)]; }
    QPushButton* OkButton() const { return Ok; }
    QLabel* Note() const { return NoteLabel; }

private:
    void Check();

    std::array<QLineEdit*, WorldFieldCount> Fields {};
    std::array<QLabel*, WorldFieldCount> Whys {};
    QPushButton* Ok = nullptr;
    QLabel* NoteLabel = nullptr;
};
