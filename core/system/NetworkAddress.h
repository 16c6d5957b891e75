#pragma once

// Turning an address text (dotted IPv4 or host name) or this host's own
// name into an IPv4 address, exported with C linkage. Results are in host byte order: for
// 192.168.1.2 the most significant byte is 192. Messages go to standard
// output, as the command-line tools that call these expect.

extern "C" {

// address: a dotted IPv4 text or a host name, of which only the part before the
// first ";" counts; null, empty or an empty part before ";" means this host's
// own name. 0 with out set, or -1 after printing why.
int getNetworkAddress(char* address, unsigned int* out);
// The address of this host's own name: 0, or -1 after printing why.
int determineNetworkAddress(unsigned int* out);
// Only a dotted IPv4 text, never a name lookup: 0 with out set, or -1 with
// out untouched.
int getValidatedNetworkAddress(const char* text, int* out);

// This host's name into buf: 1 when it fits.
int getHostName(char* buf, unsigned int size);
// 1 and the first IPv4 address of the name (network byte order), or 0.
int getHostByName(const char* name, unsigned int* addr);
// Looks up name, or this host's own name when name is null: 0 and the address
// (network byte order), 5 when the host name cannot be read, 6 when the
// lookup fails. The last two parameters are not used.
int ip_info_byhostname(char* name, unsigned int* addr, unsigned int* unused1, unsigned int* unused2);

}  // extern "C"
