#pragma once
// How the economy brings customers in (a reward paid in customers) without knowing the floor above
// it: the restaurant manager serves this port and installs itself for as long as it exists. With
// nobody installed the economy says so in the log and the customers are not granted.
class CustomerPort {
 public:
  virtual ~CustomerPort() = default;
  // `num` more customers are to walk in as soon as there is room.
  virtual void AddCustomer(int num) = 0;

  // The installed floor, or null.
  static CustomerPort* Current() { return _current; }
  static void Install(CustomerPort* floor) { _current = floor; }

 private:
  inline static CustomerPort* _current = nullptr;
};
