#pragma once

namespace ridor {

class DeviceList;
class UsbHost;

// The USB step of the full device search: walks every hub port by port,
// logs each connected device (foreign ones included) and admits each device
// of the vendor that is not listed yet to the list for catalogue pre-fetch.
// Runs on the device-search worker; never fails towards the caller.
void GetUsbDevices(UsbHost& usb, DeviceList& list);

}  // namespace ridor
