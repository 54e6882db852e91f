/*
 * Adapts the solver's tables to the panel's lookup, turning values for the side to move into
 * values that name the winning side; missing or unreadable tables give an empty lookup instead of
 * an exception.
 */
#include "app/values.h"

#include "solver/table_file.h"

namespace mill {

ValueLookup solutionValues(std::shared_ptr<const solver::Solution> solution) {
  return [solution](const Board& board, std::int16_t moveNo) -> std::optional<PositionValue> {
    if (moveNo > solution->variant().moveLimit ||
        !solution->positionProblem(board, moveNo).empty()) {
      return std::nullopt;
    }
    const solver::Value value = solution->value(board, moveNo);
    // The tables speak for the side to move.
    const int mover = sideOfMove(moveNo);
    switch (value.outcome) {
      case solver::Outcome::Win:
        return PositionValue{mover, value.plies};
      case solver::Outcome::Loss:
        // Sides are 1 and 2, so 3 - mover is the opponent: side 2 losing in 6 plies is reported as
        // side 1 winning in 6.
        return PositionValue{3 - mover, value.plies};
      case solver::Outcome::Draw:
        break;
    }
    return PositionValue{};
  };
}

ValueLookup tableValues(std::string& problem) {
  const solver::Variant game;
  try {
    const std::filesystem::path folder = solver::defaultTablesFolder();
    // Missing tables leave `problem` untouched, which tells them apart from tables that failed to
    // load.
    if (!solver::tablesPresent(folder, game)) {
      return {};
    }
    return solutionValues(solver::loadTables(folder, game));
  } catch (const solver::TableError& error) {
    // The game program has no options for the tables: the advice is mill-solve's.
    problem = std::string(error.what()) + " (the tables are made by mill-solve)";
  } catch (const std::exception& error) {
    problem = error.what();
  }
  return {};
}

}  // namespace mill
