/*
 * Plays a solver variant between two player functions and supplies a player that draws its moves
 * from the solver's tables. playSmallGame keeps the board with sides 1 and 2, shows each mover a
 * view with its own stones as 1, and checks the answer before it touches the board.
 */
#include "support/small_games.h"

namespace mill::test {

namespace {

bool legalAnswer(const Board& board, const solver::Variant& variant, int moveNo, std::uint8_t side,
                 std::uint8_t from, std::uint8_t to) {
  const auto onBoard = [](int point) { return point >= FirstPoint && point <= LastPoint; };
  // Tested first because `from` indexes the board below.
  if (!onBoard(from)) {
    return false;
  }
  if (moveNo <= variant.placingMoves()) {
    return board[from] == Empty;
  }
  return onBoard(to) && board[from] == side && board[to] == Empty && adjacent(from, to);
}

}  // namespace

SmallGame playSmallGame(const solver::Variant& variant, const SmallPlayer& first,
                        const SmallPlayer& second) {
  SmallGame game;
  Board board{};
  // The bytes carry over between the players. In the moving phase a player that leaves them
  // repeats the other side's last answer, whose `from` holds no stone of its own, and so fouls.
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  for (int moveNo = 1; moveNo <= variant.moveLimit; ++moveNo) {
    const auto side = static_cast<std::uint8_t>(moveNo % 2 == 1 ? 1 : 2);
    const BoardView view = side == 1 ? board : exchangeSides(board);
    (side == 1 ? first : second)(view, moveNo, from, to);
    game.answers.push_back({from, to});
    if (!legalAnswer(board, variant, moveNo, side, from, to)) {
      game.fouled = true;
      // The other side wins: 3 - 1 = 2 and 3 - 2 = 1.
      game.winner = 3 - side;
      break;
    }
    if (moveNo <= variant.placingMoves()) {
      board[from] = side;
    } else {
      board[from] = Empty;
      board[to] = side;
    }
    if (findMill(board, side) != nullptr) {
      game.winner = side;
      break;
    }
  }
  return game;
}

SmallPlayer legalPlayer(const solver::Solution& tables, std::mt19937& random, int worstOneIn) {
  // Tables and generator are held by reference and must outlive the player.
  return [&tables, &random, worstOneIn](const BoardView& view, int moveNo, std::uint8_t& from,
                                        std::uint8_t& to) {
    // The host's board with the mover as side 1 is the view at an odd move number.
    Board board = view;
    if (moveNo % 2 == 0) {
      board = exchangeSides(view);
    }
    const std::vector<solver::MoveValue> moves = tables.moves(board, moveNo);
    if (moves.empty()) {
      return;
    }
    const bool worst =
        worstOneIn > 0 && std::uniform_int_distribution<int>(0, worstOneIn - 1)(random) == 0;
    // The last entry is taken as the worst, which relies on the order of the list. With worstOneIn
    // = 1 the draw is always 0, so the worst is always picked.
    const std::size_t pick =
        worst ? moves.size() - 1
              : std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(random);
    from = moves[pick].from;
    to = moves[pick].to;
  };
}

}  // namespace mill::test
