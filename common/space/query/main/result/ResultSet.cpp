#include "common/space/query/main/result/ResultSet.h"

ResultSet::ResultSet() : m_tuples(new UniqueTupleList()), m_position(0), m_isPartial(false) {}

ResultSet::~ResultSet() = default;
