#pragma once

// Shows the busy cursor for its lifetime (nested uses stack), so that the
// normal cursor comes back however the scope is left.
class TBusyCursor
{
public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
  bool FActive = false;
};
