#pragma once

namespace corvane {

// The phonebook of 100 hosts; returns once a connection is made or the user
// has left it.
void PhonebookScreen();

}  // namespace corvane
