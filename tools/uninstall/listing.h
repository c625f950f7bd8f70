/*
 * listing.h: install16-uninstall --list, as a table or as JSON (its schema
 * is docs/install16-uninstall-list.schema.json).
 */
#ifndef I16_UNINSTALL_LISTING_H
#define I16_UNINSTALL_LISTING_H

#include "records.h"

#include <string>
#include <vector>

/* `running`: an installer holds the prefix's record lock now, so a record
 * without an end is being written rather than cut short. */
void print_listing(const std::string &prefix, const std::vector<Record> &records, bool json, bool running);

/* "2024-05-01 10:35" of a record time. */
std::string short_time(const std::string &record_time);

#endif
