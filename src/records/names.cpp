/*
 * Translates endings, fouls and failure reasons to and from their names in records, and writes
 * points as text. Each pair of functions searches one table in both directions, so an entry added
 * there serves reading and writing alike. The lists of kinds come from the same tables and share
 * their order.
 */
#include "records/names.h"

namespace mill {

namespace {

constexpr NameTable<GameEnd, 5> EndNames{{
    {GameEnd::Mill, "mill"},
    {GameEnd::Foul, "foul"},
    {GameEnd::Limit, "limit"},
    {GameEnd::Stopped, "stopped"},
    {GameEnd::Forfeit, "forfeit"},
}};

// In the order of the referee's table of fouls.
constexpr NameTable<Verdict, FoulKinds> FoulNames{{
    {Verdict::FromOutOfRange, "from-off-board"},
    {Verdict::ToOutOfRange, "to-off-board"},
    {Verdict::PlacedOnStone, "placed-on-stone"},
    {Verdict::NotOwnStone, "not-own-stone"},
    {Verdict::TargetOccupied, "target-occupied"},
    {Verdict::NotAdjacent, "not-adjacent"},
}};

}  // namespace

std::string_view endName(GameEnd end) {
  return nameIn(EndNames, end).value_or("");
}

std::optional<GameEnd> endFromName(std::string_view name) {
  return valueIn(EndNames, name);
}

std::string_view foulName(Verdict foul) {
  // A verdict outside the table, such as Accepted, reads as "none".
  return nameIn(FoulNames, foul).value_or("none");
}

std::optional<Verdict> foulFromName(std::string_view name) {
  return valueIn(FoulNames, name);
}

const std::array<Verdict, FoulKinds>& foulKinds() {
  // Static storage is needed because the function returns a reference to the array.
  static constexpr std::array<Verdict, FoulKinds> Kinds = valuesIn(FoulNames);
  return Kinds;
}

std::string_view failureName(Failure failure) {
  return nameIn(FailureNames, failure).value_or("");
}

std::optional<Failure> failureFromName(std::string_view name) {
  return valueIn(FailureNames, name);
}

const std::array<Failure, FailureKinds>& failureKinds() {
  static constexpr std::array<Failure, FailureKinds> Kinds = valuesIn(FailureNames);
  return Kinds;
}

std::string pointText(int point) {
  if (const auto name = pointName(point)) {
    return std::string(*name);
  }
  // A number without a point name stays visible instead of failing, so 30 gives "#30"; this lets a
  // record show an off-board answer.
  std::string text = "#";
  text += std::to_string(point);
  return text;
}

}  // namespace mill
