#version 150 compatibility
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
uniform float width;
uniform float height;
in vec3 normv[];
out vec3 norm;
noperspective out vec3 dist;
void main()
{
    vec2 scale = vec2(width, height);
    vec2 p0 = scale * gl_in[0].gl_Position.xy / gl_in[0].gl_Position.w;
    vec2 p1 = scale * gl_in[1].gl_Position.xy / gl_in[1].gl_Position.w;
    vec2 p2 = scale * gl_in[2].gl_Position.xy / gl_in[2].gl_Position.w;
    vec2 s0 = p2 - p1;
    vec2 s1 = p2 - p0;
    vec2 s2 = p1 - p0;
    float area = abs(s1.x * s2.y - s1.y * s2.x);
    vec3 d[3];
    d[0] = vec3(area / length(s0), 0.0, 0.0);
    d[1] = vec3(0.0, area / length(s1), 0.0);
    d[2] = vec3(0.0, 0.0, area / length(s2));
    for (int i = 0; i < gl_in.length(); ++i) {
        norm = normv[i];
        dist = d[i];
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
