#pragma once

#include <functional>
#include <string>

namespace burnbox::line {

class LineConnection;

// Runs `work` in one transaction on the server: committed when it returns no
// error, rolled back when it does. The error of `work`, or of BEGIN or
// COMMIT; empty when committed.
std::string in_one_transaction(LineConnection& connection, const std::function<std::string()>& work);

// Ends the open transaction without its changes.
void roll_back(LineConnection& connection);

}  // namespace burnbox::line
