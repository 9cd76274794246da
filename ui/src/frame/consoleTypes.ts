// One console line and one coloured piece of a frame preview.

export type ConsoleDirection = 'TX' | 'RX' | 'INFO' | 'ERROR';

export interface FramePart {
  text: string;
  color: string;
}

export interface ConsoleEntry {
  id: number;
  timestamp: string;
  direction: ConsoleDirection | string;
  message: string;
  description?: string;
  parts?: FramePart[];
}
