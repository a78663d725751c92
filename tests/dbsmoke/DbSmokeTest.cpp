#include <gtest/gtest.h>

#include <pqxx/pqxx>

// Connects to the throwaway cluster through libpq's environment (PGHOST, PGPORT, ...).
TEST(DbSmoke, SelectOne) {
  pqxx::connection c("");
  pqxx::work w(c);
  EXPECT_EQ(w.exec1("SELECT 1")[0].as<int>(), 1);
}
