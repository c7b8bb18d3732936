/*
 * Compares a lost device's identity with a candidate's field by field, and turns an identity into
 * one line of text. Both work on plain strings, so an empty field matches only an empty field. An
 * unknown lost identity matches nothing, not even another unknown one.
 */
#include "serial/device_identity.h"

bool IsSameDevice(const DeviceIdentity& lost, const DeviceIdentity& candidate) {
  if (!lost.Known() || lost.kind != candidate.kind) return false;
  if (lost.vendorId != candidate.vendorId || lost.productId != candidate.productId) return false;
  if (lost.usbInterface != candidate.usbInterface || lost.address != candidate.address) return false;
  // A serial number follows the adapter into any socket; without one only the socket tells.
  if (!lost.serial.empty() || !candidate.serial.empty()) return lost.serial == candidate.serial;
  // Reached only when neither side has a serial number. For example, two serial-less adapters with
  // the same ids match only if both sit at "1-1.2".
  return lost.usbPath == candidate.usbPath;
}

std::string DescribeIdentity(const DeviceIdentity& identity) {
  std::string text = identity.kind;
  if (!identity.vendorId.empty()) text += " " + identity.vendorId + ":" + identity.productId;
  if (!identity.serial.empty()) text += " serial " + identity.serial;
  if (!identity.usbPath.empty()) text += " at USB " + identity.usbPath;
  if (!identity.usbInterface.empty()) text += ":" + identity.usbInterface;
  if (!identity.address.empty()) text += " " + identity.address;
  if (!identity.openName.empty()) text += " (" + identity.openName + ")";
  return text;
}
