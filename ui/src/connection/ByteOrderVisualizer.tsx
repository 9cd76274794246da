import {
  BYTE_ORDER_LABELS,
  BYTE_ORDERS,
  decodeFloat32,
  decodeInt32,
  decodeUInt32,
  detectByteOrder,
  formatFloat,
  hex4,
  isPlausibleFloat,
  orderedBytesHex,
} from './decoders';

export interface ByteOrderVisualizerProps {
  reg1: number;
  reg2: number;
  protoAddr: number;
}

/** One register pair read under all four byte orders. */
export function ByteOrderVisualizer({ reg1, reg2, protoAddr }: ByteOrderVisualizerProps) {
  const detected = detectByteOrder(reg1, reg2);
  return (
    <div className="p-3 rounded-lg bg-neutral-900/60 border border-neutral-700" data-testid="byte-order-view">
      <div className="text-xs text-neutral-400 mb-2 font-mono">
        Register [0x{hex4(reg1)}] + [0x{hex4(reg2)}] — Adres {protoAddr} + {protoAddr + 1}
      </div>
      <table className="w-full text-xs font-mono">
        <thead>
          <tr className="text-neutral-500 text-left">
            <th className="py-1 pr-3 font-medium">Byte Order</th>
            <th className="py-1 pr-3 font-medium">Hex</th>
            <th className="py-1 pr-3 font-medium">Float32</th>
            <th className="py-1 pr-3 font-medium">Int32</th>
            <th className="py-1 pr-3 font-medium">UInt32</th>
          </tr>
        </thead>
        <tbody>
          {BYTE_ORDERS.map((order) => {
            const f = decodeFloat32(reg1, reg2, order);
            const best = order === detected && isPlausibleFloat(f);
            return (
              <tr
                key={order}
                data-order={order}
                data-best={best ? 'true' : undefined}
                className={best ? 'bg-green-500/10 text-green-400' : 'text-neutral-300'}
              >
                <td className="py-1 pr-3">{BYTE_ORDER_LABELS[order]}</td>
                <td className="py-1 pr-3">{orderedBytesHex(reg1, reg2, order)}</td>
                <td className="py-1 pr-3">
                  {formatFloat(f)}
                  {best ? ' ★' : ''}
                </td>
                <td className="py-1 pr-3">{decodeInt32(reg1, reg2, order)}</td>
                <td className="py-1 pr-3">{decodeUInt32(reg1, reg2, order)}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
