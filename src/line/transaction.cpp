/*
 * Puts a piece of work between BEGIN and COMMIT on one connection, with its error text deciding
 * how the transaction ends.
 */
#include "line/transaction.h"

#include "base/discard.h"
#include "line/line_connection.h"

namespace burnbox::line {

// The work must use this same connection and must not end the transaction itself, or its later
// statements would run outside it.
std::string in_one_transaction(LineConnection& connection, const std::function<std::string()>& work) {
  if (LineAnswer begin = connection.run("BEGIN"); !begin.ok()) return begin.error;
  if (std::string error = work(); !error.empty()) {
    roll_back(connection);
    return error;
  }
  if (LineAnswer commit = connection.run("COMMIT"); !commit.ok()) return commit.error;
  return {};
}

void roll_back(LineConnection& connection) {
  discard(connection.run("ROLLBACK").ok(),
          "a rollback fails only on a lost connection, and the server then ends the transaction itself");
}

}  // namespace burnbox::line
