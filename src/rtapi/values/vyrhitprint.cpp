/*
 * Formats a ray hit as readable text for diagnosis. All parts write to one LogStream, which sends
 * the collected text when vyr_hit_print returns. The object and its groups are printed only for a
 * hit, the texture transform in either case.
 */
#include "rtapi/values/vyrhitprint.h"

#include "rtapi/values/vyrlogstream.h"
#include "rtapi/values/vyrprint.h"

namespace {

void printObject(std::ostream &s, const vyrHit_record &hit)
{
    const vyrObject &object = *hit.object;
    s << "Hit object: ";
    if (object.name)
        s << object.name;
    // The first path entry is the object's own group; the path may be empty or hold null entries.
    if (!hit.path.empty() && hit.path.front() && (hit.path.front()->flags & VYR_GROUP_BODY))
        s << " (Body Group)";
    s << "\n";
    if (object.transform) {
        s << "  local_transform = \n";
        vyr_print_matrix(s, object.transform->local_transform);
        s << "  T(W -> O) = \n";
        vyr_print_matrix(s, object.transform->world_to_object);
        s << "\n";
    }
}

void printGroup(std::ostream &s, const vyrGroup &group)
{
    s << "Group: " << (group.name ? group.name : "(null)") << " (" << group.number << ") \n";
    s << "  input = \n";
    vyr_print_matrix(s, group.input_transform) << "\n";
    s << "  local = \n";
    vyr_print_matrix(s, group.local_transform) << "\n";
    s << "  full = \n";
    vyr_print_matrix(s, group.full_transform) << "\n";
}

} // namespace

void vyr_hit_print(const vyrHit_record &hit, const vyrMatrix &world_to_texture)
{
    vyr::LogStream s;
    if (!hit.object) {
        s << "No hit object\n";
    } else {
        printObject(s, hit);
        // Follows the path order, from the object's group outward.
        for (const vyrGroup *group : hit.path)
            if (group)
                printGroup(s, *group);
        s << "\n";
    }
    s << "World to texture transform is \n";
    // Without an object the label carries the id 4294967295.
    s << "T_" << (hit.object ? hit.object->id : 0xFFFFFFFFu) << "(W -> Tex) = \n";
    vyr_print_matrix(s, world_to_texture);
}
