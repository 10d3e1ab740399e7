// The games of a PGN text as plain lists of move words, for tests and benches
// that replay real collections: tag pairs one a line, comments, nested
// variations, glyphs and escape lines dropped, move numbers and check or
// annotation marks taken off the moves.
#pragma once

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/data.h"
#include "board/execute.h"
#include "board/init.h"
#include "interface/moveread.h"

namespace pgn_games {

struct game {
  std::string result;              // the Result tag's value
  bool set_up = false;             // FEN or SetUp "1": it starts elsewhere
  std::vector<std::string> moves;  // the main line
};

inline bool is_result(const std::string& t) {
  return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "1/2" || t == "*";
}

// The move in a move text word, or "" when it holds none.
inline std::string move_of(std::string t) {
  if (is_result(t)) return "";
  if (t.rfind("0-0", 0) != 0) {
    std::size_t i = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) != 0) ++i;
    if (i > 0) {
      while (i < t.size() && t[i] == '.') ++i;
      t.erase(0, i);
    }
  }
  while (!t.empty() && std::strchr("+#!?", t.back()) != nullptr) t.pop_back();
  // An en passant capture marked the old way: "exd6ep", or "ep" on its own.
  if (t == "ep" || t == "e.p.") return "";
  for (const std::string mark : {"ep", "e.p."})
    if (t.size() == 4 + mark.size() && t[1] == 'x' && t.compare(4, std::string::npos, mark) == 0) t.resize(4);
  return t;
}

// A new game starts at a tag pair once the previous one has moves.
inline std::vector<game> scan(const std::string& text) {
  std::vector<game> games(1);
  std::string word;
  auto end_word = [&]() {
    const std::string m = move_of(word);
    if (!m.empty()) games.back().moves.push_back(m);
    word.clear();
  };
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const bool line_start = i == 0 || text[i - 1] == '\n';
    if (c == '%' && line_start) {
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '{') {
      end_word();
      while (i < n && text[i] != '}') ++i;
    } else if (c == ';') {
      end_word();
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '(') {
      end_word();
      int depth = 1;
      while (depth > 0 && ++i < n) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        if (text[i] == '{')
          while (i < n && text[i] != '}') ++i;
        if (text[i] == ';')
          while (i < n && text[i] != '\n') ++i;
      }
    } else if (c == '$' && word.empty()) {
      while (i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0) ++i;
    } else if (c == '[' && word.empty()) {
      const std::size_t line_end = std::min(text.find('\n', i), n);
      std::size_t close = text.rfind(']', line_end - 1);
      if (close == std::string::npos || close < i) close = line_end;
      const std::string tag = text.substr(i + 1, close - i - 1);
      i = std::min(close, line_end - 1);
      if (!games.back().moves.empty()) games.emplace_back();
      const std::string name = tag.substr(0, tag.find(' '));
      const std::size_t q1 = tag.find('"');
      const std::size_t q2 = tag.rfind('"');
      const std::string value = q1 != std::string::npos && q2 > q1 ? tag.substr(q1 + 1, q2 - q1 - 1) : "";
      game& g = games.back();
      if (name == "FEN" || (name == "SetUp" && value.find('1') != std::string::npos)) g.set_up = true;
      if (name == "Result") g.result = value;
    } else if (std::isspace(static_cast<unsigned char>(c)) != 0 || c == ')' || c == '}') {
      end_word();
    } else {
      word += c;
    }
  }
  end_word();
  if (games.back().moves.empty()) games.pop_back();
  return games;
}

inline std::vector<game> scan_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return scan(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

// Keeps of each game the moves that replay legally from the initial position,
// up to the first that does not; drops games set up elsewhere and games left
// without moves. Leaves the initial position on the board.
inline std::vector<game> legal_games(const std::vector<game>& games) {
  std::vector<game> kept;
  for (const game& g : games) {
    if (g.set_up) continue;
    setup_board(nullptr);
    init_the_game(the_game);
    game k{g.result, false, {}};
    for (const std::string& san : g.moves) {
      move_t m{};
      if (read_move(san.c_str(), m) != 1 || make_root_move(the_game, m) != 1) break;
      k.moves.push_back(san);
    }
    if (!k.moves.empty()) kept.push_back(std::move(k));
  }
  setup_board(nullptr);
  init_the_game(the_game);
  return kept;
}

// The games as PGN any reader takes: only a Result tag (1-0, 0-1, or a draw
// for anything else) and the moves.
inline std::string plain_pgn(const std::vector<game>& games) {
  std::string out;
  for (const game& g : games) {
    const std::string r = g.result == "1-0" || g.result == "0-1" ? g.result : "1/2-1/2";
    out += "[Result \"" + r + "\"]\n\n";
    for (const std::string& m : g.moves) out += m + " ";
    out += r + "\n\n";
  }
  return out;
}

}  // namespace pgn_games
