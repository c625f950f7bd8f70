/*
 * undo_chain.h: the installs that touched one piece of the machine, seen
 * from the install being undone.
 *
 * The records of a prefix are read in number order. For the piece (a path,
 * an INI key, a registration key, a group) and the install X being undone:
 * a later install that is still on the machine and touched it too keeps it
 * (later_present); else the piece goes back to what stood there before the
 * first of the installs that touched it, are undone (or being undone) and
 * follow one another without an install still on the machine between them
 * (first_of_run): undoing several installs of a shared DLL in any order
 * thus ends with the DLL as it was before the first.
 */
#ifndef I16_UNINSTALL_UNDO_CHAIN_H
#define I16_UNINSTALL_UNDO_CHAIN_H

#include "records.h"

#include <vector>

struct Chain {
    const std::vector<Record> &records;
    size_t x;                   /* the install being undone */

    bool removed(size_t i) const { return i == x || !records[i].installed(); }

    /* The first later install still on the machine for which has() holds;
     * -1 for none. */
    template <class Has> long later_present(Has has) const
    {
        for (size_t i = x + 1; i < records.size(); i++)
            if (records[i].installed() && has(records[i]))
                return (long)i;
        return -1;
    }

    /* From the install `last` back: the first of the run of removed
     * installs for which has() holds. */
    template <class Has> size_t first_of_run(Has has, size_t last) const
    {
        size_t first = last;
        for (size_t i = last; i-- > 0;) {
            if (!has(records[i]))
                continue;
            if (!removed(i))
                break;
            first = i;
        }
        return first;
    }
    template <class Has> size_t first_of_run(Has has) const { return first_of_run(has, x); }
};

#endif
